// The speed a host sees: the component loaded by path (the Linux library or
// the Windows DLL) and driven through the interface of include/vmzimrdh.h,
// against the bare private operation of the crypto subsystem in the same
// process. Every figure is the median of the repetitions; within a
// repetition the subjects take turns in small batches, so that subjects and
// references share each burst of load on the machine. The summary gives the
// ratios within this one run:
//   SignMessageDigest and DecryptSessionKey / the private operation;
//   1, 2, 4 and 8 threads on as many objects / one thread's throughput,
//   beside the same for the bare private operation (what the machine gives
//   that many threads at the time);
//   Authenticate of each layout, and a PSID file of 48 contacts / one of 1.
// The last line, "sign-median-us N", is what bench/run.sh compares between
// the Linux library and the Windows DLLs under Wine.
//   vmzim_interface_bench [LIBRARY] [--quick] [--only SUBJECT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "crypto/private_backend.h"
#include "crypto/ripemd160.h"
#include "crypto/triple_des.h"
#include "fixtures/golden_files.h"
#include "fixtures/psid_fixture.h"
#include "fixtures/test_keys.h"
#include "vmzimrdh.h"

namespace {

using Clock = std::chrono::steady_clock;

// The component's entry points, as a host resolves them.
struct Component {
  decltype(&DllGetClassObject) getClassObject = nullptr;
  decltype(&SysAllocStringLen) allocString = nullptr;
  decltype(&SysFreeString) freeString = nullptr;
};

template <typename Function>
bool Resolve(void* module, const char* name, Function& f) {
#ifdef _WIN32
  f = reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)));
#else
  f = reinterpret_cast<Function>(dlsym(module, name));
#endif
  return f != nullptr;
}

bool Load(const std::string& path, Component& c) {
#ifdef _WIN32
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  void* module = LoadLibraryA(path.c_str());
  if (module == nullptr) return false;
  c.allocString = &::SysAllocStringLen;
  c.freeString = &::SysFreeString;
  return Resolve(module, "DllGetClassObject", c.getClassObject);
#else
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return module != nullptr && Resolve(module, "DllGetClassObject", c.getClassObject) &&
         Resolve(module, "SysAllocStringLen", c.allocString) &&
         Resolve(module, "SysFreeString", c.freeString);
#endif
}

Component gComponent;

// A BSTR of one unit per byte, freed when it goes.
class Text {
 public:
  explicit Text(const std::string& bytes) {
    std::u16string units(bytes.begin(), bytes.end());
    bstr_ = gComponent.allocString(reinterpret_cast<const OLECHAR*>(units.data()),
                                   static_cast<UINT>(units.size()));
  }
  ~Text() { gComponent.freeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  BSTR get() const { return bstr_; }

 private:
  BSTR bstr_ = nullptr;
};

[[noreturn]] void Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "%s failed with 0x%08lX\n", what, static_cast<unsigned long>(hr));
  std::exit(1);
}

IZIMSecurity2* NewMedium() {
  IClassFactory* factory = nullptr;
  HRESULT hr = gComponent.getClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) Fail("DllGetClassObject", hr);
  IZIMSecurity2* medium = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IZIMSecurity2, reinterpret_cast<void**>(&medium));
  factory->Release();
  if (FAILED(hr)) Fail("CreateInstance", hr);
  return medium;
}

void Authenticate(IZIMSecurity2* medium, const std::string& identifier,
                  const std::string& passphrase) {
  const Text id(identifier), secret(passphrase);
  const HRESULT hr = medium->Authenticate(id.get(), secret.get());
  if (FAILED(hr)) Fail(("Authenticate " + identifier).c_str(), hr);
}

// The key files of the benchmarks, in a folder of their own.
struct KeyFiles {
  std::filesystem::path folder;
  std::string ini, native, binary, psid1, psid48;
  static constexpr const char* kNativePassphrase = "Bench-768";
  static constexpr const char* kPsidPassphrase = "Geheim-123";
  static constexpr const char* kPsidUser = "Meier";
  static constexpr const char* kBinaryPassphrase = "Golden-Pass";

  // The copies of the native file: one for Authenticate, one per thread.
  std::vector<std::string> NativeCopies() const {
    std::vector<std::string> copies = {(folder / "authenticate.rdh").string()};
    for (int t = 0; t < 8; ++t) copies.push_back((folder / ("thread" + std::to_string(t) + ".rdh")).string());
    return copies;
  }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string(bytes.begin(), bytes.end()));
  }
};

std::string IniText(std::size_t testKey) {
  const fixture::TestRsaKey& key = fixture::TestKey(testKey);
  const std::string n = key.modulusHex, d = key.exponentHex;
  return "[RDH]\nStatus=2\nCountryCode=280\nBankCode=12030000\nUserID=USER1\n"
         "CustomerID=CUSTOMER1\nCommunicationsService=2\nCommunicationsAddress=hbci.example.com\n"
         "BankCipheringKeyName=280:12030000:BANK?:1:V:1:1\nBankCipheringKeyStatus=16\n"
         "BankCipheringKey=" + n + "\nBankSignatureKeyStatus=16\n"
         "BankSignatureKeyName=280:12030000:BANK?:1:S:1:1\nBankSignatureKey=" + n + "\n"
         "UserSignatureKeyStatus=16\nUserSignatureKeyName=280:12030000:USER1:S:1:1\n"
         "UserSignaturePublicKey=" + n + "\nUserSignaturePrivateKey=" + d + "\n"
         "UserCipheringKeyStatus=16\nUserCipheringKeyName=280:12030000:USER1:V:1:1\n"
         "UserCipheringPublicKey=" + n + "\nUserCipheringPrivateKey=" + d + "\n";
}

fixture::PsidFileBuilder PsidFile(int contacts) {
  fixture::PsidFileBuilder builder;
  for (int i = 0; i < contacts; ++i) {
    const std::string bank = std::to_string(10020000 + i);
    builder.keys.push_back(fixture::PsidUserKey('S', 0, bank));
    builder.keys.push_back(fixture::PsidUserKey('V', 1, bank));
    builder.keys.push_back(fixture::PsidBankKey('S', 2, bank));
    builder.keys.push_back(fixture::PsidBankKey('V', 3, bank));
  }
  return builder;
}

// What loading a PSID file cannot do without, done with the crypto
// subsystem alone: the digest of the file after its first 20 bytes and the
// decryption of every key entry's value (triple DES, CBC, one key set-up for
// all of them). The values of the keys' moduli and exponents, the segments'
// parsing and the contacts come on top of it in a load.
class PsidMandatoryWork {
 public:
  explicit PsidMandatoryWork(const fixture::PsidFileBuilder& builder)
      : file_(builder.Build()), digest_(builder.EntryDigest()) {
    for (const fixture::PsidEntry& entry : builder.Entries()) {
      if (entry.name.starts_with("PSID~RSAKEY|X~")) values_.push_back(entry.value);
    }
  }
  const std::vector<std::uint8_t>& File() const { return file_; }
  std::size_t KeyEntryBytes() const {
    std::size_t bytes = 0;
    for (const auto& value : values_) bytes += value.size();
    return bytes;
  }

  void Run() {
    const vmzim::crypto::Ripemd160Digest fileDigest =
        vmzim::crypto::Ripemd160(file_.data() + 20, file_.size() - 20);
    sink_ ^= fileDigest[0];
    std::uint8_t iv[vmzim::crypto::kDesBlockBytes] = {};
    vmzim::crypto::TripleDesCbc cipher =
        vmzim::crypto::TripleDesCbc::InitDecryptWithIv(digest_.data(), iv);
    for (const std::vector<std::uint8_t>& value : values_) {
      scratch_.assign(value.begin(), value.end());
      cipher.RestartChain(iv);
      cipher.ProcessInPlace(scratch_.data(), scratch_.size());
      sink_ ^= scratch_.back();
    }
  }

 private:
  std::vector<std::uint8_t> file_;
  vmzim::crypto::Ripemd160Digest digest_;
  std::vector<std::vector<std::uint8_t>> values_;
  std::vector<std::uint8_t> scratch_;
  std::uint8_t sink_ = 0;
};

KeyFiles MakeKeyFiles() {
  KeyFiles files;
#ifdef _WIN32
  const unsigned long id = GetCurrentProcessId();
#else
  const unsigned long id = static_cast<unsigned long>(getpid());
#endif
  files.folder = std::filesystem::temp_directory_path() / ("vmzim-bench-" + std::to_string(id));
  std::filesystem::create_directories(files.folder);
  files.ini = files.Write("keys.ini", IniText(0));
  files.binary = files.Write("golden.bin", fixture::GoldenBinaryFile());
  files.psid1 = files.Write("one.psid", PsidFile(1).Build());
  files.psid48 = files.Write("many.psid", PsidFile(48).Build());
  // A native file as a host makes one: a copy of the INI file under a new
  // name, given a passphrase.
  files.native = (files.folder / "keys.rdh").string();
  IZIMSecurity2* medium = NewMedium();
  Authenticate(medium, files.ini, "");
  const Text name("SecurityMediaID"), target(files.native), passphrase(KeyFiles::kNativePassphrase);
  HRESULT hr = medium->put_Parameter(name.get(), target.get());
  if (SUCCEEDED(hr)) hr = medium->ChangePassphrase(passphrase.get());
  if (FAILED(hr)) Fail("making the native file", hr);
  medium->Release();
  // Key files open exclusively: every object that opens the native file
  // gets a copy of its own, made while nobody holds it (Windows lets nobody
  // read an open key file).
  for (const std::string& copy : files.NativeCopies()) std::filesystem::copy_file(files.native, copy);
  return files;
}

std::string ThreadRow(std::size_t threads) {
  return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// A subject is measured in batches of a few calls; a repetition runs one
// batch of every subject in turn, kBatches times, so that the subjects and
// their references share every burst of load on the machine.
struct Subject {
  std::string name;
  std::function<void()> call;  // one call (one signature of each thread, for the thread rows)
  int callsPerBatch;
  double callsPerCall = 1;  // signatures a call makes, for the thread rows
  double seconds = 0;       // of the current repetition
  std::vector<double> samples;  // seconds per signature (or per call), one per repetition
};

void Sign(IZIMSecurity2* medium, const Text& digest) {
  BSTR signature = nullptr;
  const HRESULT hr = medium->SignMessageDigest(129, digest.get(), &signature);
  if (FAILED(hr)) Fail("SignMessageDigest", hr);
  gComponent.freeString(signature);
}

// rounds signatures on each of threads threads, each thread with an object
// of its own on a file of its own. The threads start for each batch; its
// rounds make their start small beside the signatures, and the bare rows
// pay it alike.
class SigningThreads {
 public:
  SigningThreads(const std::vector<IZIMSecurity2*>& media, std::size_t threads, int rounds)
      : media_(media), threads_(threads), rounds_(rounds) {}

  // rounds_ signatures on every thread; returns when all are done.
  void Run() {
    const Text digest("0123456789ABCDEF0123456789ABCDEF01234567");
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads_; ++t) {
      workers.emplace_back([&, t] {
#ifdef _WIN32
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
#endif
        for (int i = 0; i < rounds_; ++i) Sign(media_[t], digest);
      });
    }
    for (std::thread& w : workers) w.join();
  }

 private:
  const std::vector<IZIMSecurity2*>& media_;
  std::size_t threads_;
  int rounds_;
};

// The bare private operation of the build's backend, with the state kept
// for the key (the factors and the blinding pair) as a key record keeps it.
void PrivateOperation(vmzim::crypto::PrivateKeyState& kept, const vmzim::crypto::RsaBlock& n,
                      const vmzim::crypto::RsaBlock& d, const vmzim::crypto::RsaBlock& input,
                      vmzim::crypto::RsaBlock& output) {
  if (vmzim::crypto::RsaPrivatePowerWith(vmzim::crypto::kPrivateBackend,
                                         vmzim::platform::SystemRandom(), &kept, n, d, input,
                                         output) != vmzim::crypto::PrivateResult::Done) {
    Fail("the private operation", E_FAIL);
  }
}

// The bare private operation on threads threads, rounds times each: what the
// machine gives to that many threads right now.
void BareThreads(std::size_t threads, int rounds, const vmzim::crypto::RsaBlock& n,
                 const vmzim::crypto::RsaBlock& d) {
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      vmzim::crypto::RsaBlock input{}, output{};
      input[1] = 0x5A;
      vmzim::crypto::PrivateKeyState kept;  // each thread's key keeps its own, as a record does
      for (int i = 0; i < rounds; ++i) PrivateOperation(kept, n, d, input, output);
    });
  }
  for (std::thread& w : workers) w.join();
}

}  // namespace

int main(int argc, char** argv) {
  std::string library = VMZIM_COMPONENT_PATH;
  bool quick = false;
  std::string only;  // --only NAME: that subject alone (for a profiler)
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      library = argv[i];
    }
  }
  if (!Load(library, gComponent)) {
    std::fprintf(stderr, "cannot load %s\n", library.c_str());
    return 1;
  }
  const int repetitions = quick ? 3 : 15;
  const KeyFiles files = MakeKeyFiles();

  IZIMSecurity2* medium = NewMedium();
  Authenticate(medium, files.native, KeyFiles::kNativePassphrase);
  const Text digest("0123456789ABCDEF0123456789ABCDEF01234567");
  const Text cryptogram(std::string("01") + std::string(190, '2'));
  const fixture::TestRsaKey& key = fixture::TestKey(0);
  const vmzim::crypto::RsaBlock n = key.Modulus(), d = key.PrivateExponent();
  vmzim::crypto::RsaBlock input{}, output{};
  input[1] = 0x5A;
  vmzim::crypto::PrivateKeyState kept;

  constexpr std::size_t kThreadCounts[] = {1, 2, 4, 8};
  std::vector<IZIMSecurity2*> threadMedia;
  const std::vector<std::string> copies = files.NativeCopies();
  for (std::size_t t = 0; t < 8; ++t) {
    threadMedia.push_back(NewMedium());
    Authenticate(threadMedia.back(), copies[t + 1], KeyFiles::kNativePassphrase);
  }

  auto authenticate = [&](const std::string& identifier, const char* passphrase) {
    return [&, identifier, passphrase] {
      IZIMSecurity2* fresh = NewMedium();
      Authenticate(fresh, identifier, passphrase);
      fresh->Release();
    };
  };
  const std::string nativeCopy = copies[0];
  const std::string psidQuery = std::string("?UserName=") + KeyFiles::kPsidUser;
  const int batch = quick ? 5 : 10;
  PsidMandatoryWork psidWork1(PsidFile(1)), psidWork48(PsidFile(48));
  std::vector<Subject> subjects = {
      {"private operation", [&] { PrivateOperation(kept, n, d, input, output); }, batch},
      {"SignMessageDigest", [&] { Sign(medium, digest); }, batch},
      {"DecryptSessionKey",
       [&] {
         BSTR key = nullptr;
         const HRESULT hr = medium->DecryptSessionKey(134, cryptogram.get(), &key);
         if (FAILED(hr)) Fail("DecryptSessionKey", hr);
         gComponent.freeString(key);
       },
       batch},
      {"Authenticate native", authenticate(nativeCopy, KeyFiles::kNativePassphrase), 1},
      {"Authenticate INI", authenticate(files.ini, ""), 1},
      {"Authenticate PSID, 1 contact", authenticate(files.psid1 + psidQuery, KeyFiles::kPsidPassphrase), 1},
      {"Authenticate PSID, 48 contacts",
       authenticate(files.psid48 + psidQuery, KeyFiles::kPsidPassphrase), 1},
      {"Authenticate foreign binary", authenticate(files.binary, KeyFiles::kBinaryPassphrase), 1},
      {"PSID mandatory work, 1 contact", [&] { psidWork1.Run(); }, 1},
      {"PSID mandatory work, 48 contacts", [&] { psidWork48.Run(); }, 1},
  };
  std::vector<std::unique_ptr<SigningThreads>> pools;
  for (const std::size_t threads : kThreadCounts) {
    pools.push_back(std::make_unique<SigningThreads>(threadMedia, threads, 4 * batch));
    SigningThreads* pool = pools.back().get();
    subjects.push_back({ThreadRow(threads), [pool] { pool->Run(); }, 1,
                        static_cast<double>(threads * 4 * batch)});
    subjects.push_back({"bare " + ThreadRow(threads),
                        [&, threads] { BareThreads(threads, 4 * batch, n, d); }, 1,
                        static_cast<double>(threads * 4 * batch)});
  }
  if (!only.empty()) {
    std::erase_if(subjects, [&](const Subject& s) { return s.name != only; });
  }

  const int batches = quick ? 4 : 20;
  for (int r = 0; r < repetitions; ++r) {
    for (Subject& s : subjects) s.seconds = 0;
    for (int b = 0; b < batches; ++b) {
      // Each batch starts at another subject, so that no subject always
      // follows the same one.
      for (std::size_t k = 0; k < subjects.size(); ++k) {
        Subject& s = subjects[(k + static_cast<std::size_t>(b)) % subjects.size()];
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < s.callsPerBatch; ++i) s.call();
        s.seconds += std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    for (Subject& s : subjects) {
      s.samples.push_back(s.seconds / (batches * s.callsPerBatch * s.callsPerCall));
    }
  }
  std::map<std::string, double> median;
  for (const Subject& s : subjects) median[s.name] = Median(s.samples);
  if (!only.empty()) {
    for (const auto& [name, seconds] : median) std::printf("%s %.2f us\n", name.c_str(), seconds * 1e6);
    return 0;
  }

  std::printf("Through the interface of %s, medians of %d repetitions\n", library.c_str(),
              repetitions);
  std::printf("%-34s %12s %12s\n", "", "us per call", "ratio");
  auto row = [&](const std::string& name, const std::string& reference) {
    std::printf("%-34s %12.2f", name.c_str(), median[name] * 1e6);
    if (reference.empty()) {
      std::printf("\n");
    } else {
      std::printf(" %12.3f  (/ %s)\n", median[name] / median[reference], reference.c_str());
    }
  };
  row("private operation", "");
  row("SignMessageDigest", "private operation");
  row("DecryptSessionKey", "private operation");
  row("Authenticate native", "");
  row("Authenticate INI", "");
  row("Authenticate foreign binary", "");
  row("Authenticate PSID, 1 contact", "");
  row("Authenticate PSID, 48 contacts", "Authenticate PSID, 1 contact");
  row("PSID mandatory work, 1 contact", "");
  row("PSID mandatory work, 48 contacts", "PSID mandatory work, 1 contact");
  // No load of the larger file can take less than the smaller one's load
  // plus the mandatory work that the larger file adds.
  const double psidFloor =
      1 + (median["PSID mandatory work, 48 contacts"] - median["PSID mandatory work, 1 contact"]) /
              median["Authenticate PSID, 1 contact"];
  std::printf("%-34s %12s %12.3f  (file of %zu bytes, %zu of them key entries)\n",
              "PSID 48 / 1 contact, lower bound", "", psidFloor, psidWork48.File().size(),
              psidWork48.KeyEntryBytes());
  std::printf("%-34s %12s %10s %12s %10s\n", "threads, one object each", "signatures/s",
              "/ 1 thread", "bare op./s", "/ 1 thread");
  for (const std::size_t threads : kThreadCounts) {
    const std::string name = ThreadRow(threads);
    std::printf("%-34s %12.0f %10.2f %12.0f %10.2f\n", name.c_str(), 1 / median[name],
                median[ThreadRow(1)] / median[name], 1 / median["bare " + name],
                median["bare " + ThreadRow(1)] / median["bare " + name]);
  }
  std::printf("sign-median-us %.3f\n", median["SignMessageDigest"] * 1e6);

  for (IZIMSecurity2* m : threadMedia) m->Release();
  medium->Release();
  std::error_code ignored;
  std::filesystem::remove_all(files.folder, ignored);
  return 0;
}
