// The client library's configuration, read through its object interface (Firebird 3 on). Only the
// few functions used here are laid out, by their places in the interface's published definition:
// an object begins with a pointer-sized slot and then its table of functions, and a table begins
// with a slot and the interface's version, then the functions in their order, those of the base
// interface first.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "db/FbApi.h"

namespace db {
namespace {

struct TObject {
  void* Reserved;
  void* const* Table;
};

std::uintptr_t VersionOf(const void* AObject) {
  return reinterpret_cast<std::uintptr_t>(static_cast<const TObject*>(AObject)->Table[1]);
}

template <typename TFunction>
TFunction FunctionOf(const void* AObject, std::size_t AIndex) {
  return reinterpret_cast<TFunction>(static_cast<const TObject*>(AObject)->Table[2 + AIndex]);
}

// IMaster::getConfigManager, IConfigManager::getDatabaseConf and IFirebirdConf's release, getKey
// and asString, all there since the interface's version 2 (Firebird 3.0).
constexpr std::uintptr_t FirstVersion = 2;
constexpr std::size_t GetConfigManager = 10;
constexpr std::size_t GetDatabaseConf = 2;
constexpr std::size_t Release = 1;
constexpr std::size_t GetKey = 2;
constexpr std::size_t AsString = 4;
constexpr unsigned KeyNotFound = ~0U;

using TGetConfigManager = void* (*)(const void*);
using TGetDatabaseConf = void* (*)(void*, const char*);
using TRelease = int (*)(void*);
using TGetKey = unsigned (*)(void*, const char*);
using TAsString = const char* (*)(void*, unsigned);

struct TReleaseConf {
  void operator()(void* AConf) const { FunctionOf<TRelease>(AConf, Release)(AConf); }
};

std::vector<std::string> SplitProviders(const std::string& AList) {
  std::vector<std::string> Providers;
  std::string Name;
  for (const char Character : AList + ",") {
    if (Character == ',' || Character == ';' || Character == ' ' || Character == '\t') {
      if (!Name.empty()) Providers.push_back(std::move(Name));
      Name.clear();
    } else {
      Name += Character;
    }
  }
  return Providers;
}

}  // namespace

std::optional<std::vector<std::string>> TIBClientLibrary::ConfiguredProviders(const std::string& ADatabaseFile) const {
  const void* Master = FApi->fb_get_master_interface ? FApi->fb_get_master_interface() : nullptr;
  if (Master == nullptr || VersionOf(Master) < FirstVersion) {
    return std::nullopt;
  }
  void* Manager = FunctionOf<TGetConfigManager>(Master, GetConfigManager)(Master);
  if (Manager == nullptr || VersionOf(Manager) < FirstVersion) {
    return std::nullopt;
  }
  const std::unique_ptr<void, TReleaseConf> Conf(
      FunctionOf<TGetDatabaseConf>(Manager, GetDatabaseConf)(Manager, ADatabaseFile.c_str()));
  if (!Conf || VersionOf(Conf.get()) < FirstVersion) {
    return std::nullopt;
  }
  const unsigned Key = FunctionOf<TGetKey>(Conf.get(), GetKey)(Conf.get(), "Providers");
  const char* Value = Key == KeyNotFound ? nullptr : FunctionOf<TAsString>(Conf.get(), AsString)(Conf.get(), Key);
  if (Value == nullptr) {
    return std::nullopt;
  }
  return SplitProviders(Value);
}

}  // namespace db
