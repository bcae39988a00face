// Gwenhywfar's crypt-token interface as this plugin includes it. ct_be.h
// declares GWEN_Crypt_Token_new outside its extern "C" block, which in C++
// would name a function that libgwenhywfar does not export; the whole
// interface is included with C linkage here, and nowhere else.
#pragma once

extern "C" {
#include <gwenhywfar/ct.h>
#include <gwenhywfar/ct_be.h>
#include <gwenhywfar/ct_context.h>
#include <gwenhywfar/ct_keyinfo.h>
#include <gwenhywfar/ctplugin_be.h>
#include <gwenhywfar/cryptalgo.h>
#include <gwenhywfar/error.h>
#include <gwenhywfar/gui.h>
#include <gwenhywfar/inherit.h>
#include <gwenhywfar/paddalgo.h>
#include <gwenhywfar/plugin.h>
}
