#include "platform/qt/fontconfiguration.h"

#include <fontconfig/fontconfig.h>

namespace qov::platform {

_FcConfig* ReadFontConfiguration() {
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return nullptr;
  // A null name is fontconfig's own default: FONTCONFIG_FILE, else the system's fonts.conf.
  bool usable = FcConfigParseAndLoad(config, nullptr, FcTrue) == FcTrue;
  if (usable) {
    // Without a cache folder fontconfig's own set-up adds its default ones; that case is left to
    // it rather than copied here.
    FcStrList* caches = FcConfigGetCacheDirs(config);
    usable = caches != nullptr && FcStrListNext(caches) != nullptr;
    if (caches != nullptr) FcStrListDone(caches);
  }
  if (usable) usable = FcConfigBuildFonts(config) == FcTrue;
  if (!usable) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

bool SetUpFontConfiguration() {
  static const bool kDone = [] {
    FcConfig* config = ReadFontConfiguration();
    if (config == nullptr) return false;
    // The current configuration holds a reference of its own; this one is given up.
    const bool set = FcConfigSetCurrent(config) == FcTrue;
    FcConfigDestroy(config);
    return set;
  }();
  return kDone;
}

}  // namespace qov::platform
