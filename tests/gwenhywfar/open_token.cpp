// gwen_open_token PLUGIN TOKEN < PASSPHRASE-FILE: loads the crypt-token
// plugin module at PLUGIN by its path (the path Gwenhywfar would load it
// from), opens the token TOKEN with the passphrase of the first input line
// through Gwenhywfar's password cache, and prints the user id of context 1.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

extern "C" {
#include <gwenhywfar/buffer.h>
#include <gwenhywfar/cgui.h>
#include <gwenhywfar/ct.h>
#include <gwenhywfar/ct_context.h>
#include <gwenhywfar/ctplugin.h>
#include <gwenhywfar/db.h>
#include <gwenhywfar/gwenhywfar.h>
#include <gwenhywfar/text.h>
}

// Exits with 0 when the token opened, 1 when loading or opening failed and 2 for wrong usage.
int main(int argc, char** argv) {
  std::string passphrase;
  // The argument count is tested first, so a wrong call does not wait for input. An empty first
  // line is accepted as an empty passphrase; input with no line at all is not.
  if (argc != 3 || !std::getline(std::cin, passphrase)) {
    std::fprintf(stderr, "usage: gwen_open_token PLUGIN TOKEN < PASSPHRASE-FILE\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  using Factory = GWEN_PLUGIN* (*)(GWEN_PLUGIN_MANAGER*, const char*, const char*);
  // A module that did not load and a missing symbol both end as a null factory, so one check
  // covers both and dlerror tells which it was.
  const auto factory =
      module != nullptr ? reinterpret_cast<Factory>(dlsym(module, "ct_vmzimrdh_factory")) : nullptr;
  if (factory == nullptr) {
    std::fprintf(stderr, "gwen_open_token: %s\n", dlerror());
    return 1;
  }
  GWEN_Init();
  GWEN_GUI* gui = GWEN_Gui_CGui_new();
  // Nobody is there to answer a prompt, so the passphrase has to come from the password cache
  // filled below.
  GWEN_Gui_AddFlags(gui, GWEN_GUI_FLAGS_NONINTERACTIVE);
  GWEN_Gui_SetGui(gui);
  GWEN_BUFFER* name = GWEN_Buffer_new(0, 256, 0, 1);
  // The cache entry is found by name, so the prefix, the token name and the escaping must match
  // what is looked up on opening.
  GWEN_Text_EscapeToBufferTolerant((std::string("PASSWORD_vmzimrdh_") + argv[2]).c_str(), name);
  GWEN_DB_NODE* passwords = GWEN_DB_Group_new("passwords");
  GWEN_DB_SetCharValue(passwords, GWEN_DB_FLAGS_OVERWRITE_VARS, GWEN_Buffer_GetStart(name),
                       passphrase.c_str());
  GWEN_Buffer_free(name);
  GWEN_Gui_SetPasswordDb(gui, passwords, 0);

  GWEN_PLUGIN_MANAGER* manager = GWEN_PluginManager_new("ct", "gwenhywfar");
  // The factory is called directly, so the manager does not have to search for the plugin.
  GWEN_PLUGIN* plugin = factory(manager, "vmzimrdh", argv[1]);
  GWEN_CRYPT_TOKEN* token = GWEN_Crypt_Token_Plugin_CreateToken(plugin, argv[2]);
  int rv = GWEN_Crypt_Token_Open(token, 0, 0);
  if (rv == 0) {
    const GWEN_CRYPT_TOKEN_CONTEXT* context = GWEN_Crypt_Token_GetContext(token, 1, 0);
    // A missing context or user id prints as empty text and still counts as success.
    const char* user = context != nullptr ? GWEN_Crypt_Token_Context_GetUserId(context) : nullptr;
    std::printf("User Id: %s\n", user != nullptr ? user : "");
    GWEN_Crypt_Token_Close(token, 0, 0);
  } else {
    std::fprintf(stderr, "gwen_open_token: open failed (%d)\n", rv);
  }
  // Released in reverse order of creation, whether or not the token opened. The GUI is unset
  // before it is freed, so that Gwenhywfar keeps no pointer to it.
  GWEN_Crypt_Token_free(token);
  GWEN_Plugin_free(plugin);
  GWEN_PluginManager_free(manager);
  GWEN_Gui_SetGui(nullptr);
  GWEN_Gui_free(gui);
  GWEN_Fini();
  return rv == 0 ? 0 : 1;
}
