// The font configuration read at a program's start against fontconfig's own set-up of the same
// machine (an independent reading of the same files): the same fonts, the same match for each
// request with the rendering settings the rules give, the same files loaded, and none of the
// templates fontconfig's own set-up parses for their descriptions alone; then a configuration of
// our own making in a temporary folder, and files it cannot use.
#include "platform/qt/fontconfiguration.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// The font fontconfig gives a request under config, with the settings its rules add, as text.
std::string Match(FcConfig* config, const char* request) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, pattern, &result);
  std::string text = "(no match)";
  if (found != nullptr) {
    FcChar8* name = FcNameUnparse(found);
    text = reinterpret_cast<const char*>(name);
    FcStrFree(name);
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pattern);
  return text;
}

// The font files a configuration lists.
std::set<std::string> FontFiles(FcConfig* config) {
  std::set<std::string> files;
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
      files.insert(reinterpret_cast<const char*>(file));
  }
  return files;
}

// The configuration files a configuration parsed: those it loaded, and those it only read.
struct ParsedFiles {
  std::set<std::string> loaded, readOnly;
};
ParsedFiles Parsed(FcConfig* config) {
  ParsedFiles parsed;
  FcConfigFileInfoIter it;
  FcConfigFileInfoIterInit(config, &it);
  do {
    FcChar8* name = nullptr;
    FcChar8* description = nullptr;
    FcBool enabled = FcFalse;
    if (!FcConfigFileInfoIterGet(config, &it, &name, &description, &enabled)) break;
    (enabled ? parsed.loaded : parsed.readOnly).insert(reinterpret_cast<const char*>(name));
    FcStrFree(name);
    FcStrFree(description);
  } while (FcConfigFileInfoIterNext(config, &it));
  return parsed;
}

TEST(FontConfiguration, MatchesAsFontconfigsOwnSetUpForEveryRequest) {
  Config ours(qov::platform::ReadFontConfiguration());
  Config own(FcInitLoadConfigAndFonts());
  ASSERT_NE(ours, nullptr) << "the machine's font configuration could not be read";
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(FontFiles(ours.get()), FontFiles(own.get()));
  EXPECT_FALSE(FontFiles(ours.get()).empty()) << "no font on the machine";
  // The form's font as the form asks for it, the generic families Qt falls back on, Korean
  // text, and requests the rules rewrite (aliases, hinting, sizes, weights).
  const char* const requests[] = {
      "NanumGothicCoding:pixelsize=13",
      "NanumGothicCoding:pixelsize=19:weight=200",
      "sans-serif",
      "serif",
      "monospace",
      ":lang=ko",
      "sans-serif:lang=ko:pixelsize=16",
      "Helvetica",
      "Times New Roman:slant=100",
      "Courier:spacing=100",
      "DejaVu Sans:pixelsize=9",
      "emoji",
      "no such family at all",
  };
  for (const char* request : requests)
    EXPECT_EQ(Match(ours.get(), request), Match(own.get(), request)) << request;
}

TEST(FontConfiguration, LoadsTheSameFilesAndReadsNoTemplateBesides) {
  Config ours(qov::platform::ReadFontConfiguration());
  Config own(FcInitLoadConfigAndFonts());
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(own, nullptr);
  const ParsedFiles a = Parsed(ours.get());
  const ParsedFiles b = Parsed(own.get());
  EXPECT_EQ(a.loaded, b.loaded);
  EXPECT_FALSE(a.loaded.empty());
  EXPECT_TRUE(a.readOnly.empty()) << "read for their descriptions alone: " << a.readOnly.size()
                                  << " files, the first " << *a.readOnly.begin();
}

// A configuration named by FONTCONFIG_FILE, in a temporary folder: it is the one read, its
// font folder alone is listed, and one that cannot be used gives none.
TEST(FontConfiguration, ReadsTheFileFontconfigFileNamesOrNone) {
  const char* const kFontFile = "/usr/share/fonts/truetype/nanum/NanumGothicCoding.ttf";
  ASSERT_TRUE(qov::test::FileExists(kFontFile)) << "the form's font is not installed";
  qov::test::TempRoot temp;
  const std::string fonts = temp.path() + "/fonts";
  ASSERT_EQ(::mkdir(fonts.c_str(), 0700), 0);
  qov::test::WriteFile(fonts + "/NanumGothicCoding.ttf", qov::test::ReadFile(kFontFile));
  const std::string cache = "<cachedir>" + temp.path() + "/cache</cachedir>";
  struct Case {
    const char* name;
    std::string body;  // empty: no such file
    bool usable;
  };
  const Case cases[] = {
      {"a font folder and a cache", "<dir>" + fonts + "</dir>" + cache, true},
      {"no cache folder", "<dir>" + fonts + "</dir>", false},
      {"not a configuration", "<fontconfig><dir>", false},
      {"no such file", "", false},
  };
  const char* saved = std::getenv("FONTCONFIG_FILE");
  const std::string savedValue = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    const std::string file = temp.path() + "/fonts.conf";
    std::remove(file.c_str());
    if (!c.body.empty()) {
      const bool document = c.body.rfind("<fontconfig>", 0) != 0;
      qov::test::WriteFile(
          file,
          document ? "<?xml version=\"1.0\"?>\n<fontconfig>" + c.body + "</fontconfig>\n" : c.body);
    }
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    Config config(qov::platform::ReadFontConfiguration());
    EXPECT_EQ(config != nullptr, c.usable) << c.name;
    if (config != nullptr) {
      EXPECT_EQ(FontFiles(config.get()), std::set<std::string>{fonts + "/NanumGothicCoding.ttf"})
          << c.name;
      EXPECT_EQ(Parsed(config.get()).loaded, std::set<std::string>{file}) << c.name;
    }
  }
  if (saved != nullptr)
    ::setenv("FONTCONFIG_FILE", savedValue.c_str(), 1);
  else
    ::unsetenv("FONTCONFIG_FILE");
}

// The set-up makes that configuration the one every later user of fontconfig (Qt) finds.
TEST(FontConfiguration, SetUpMakesItTheProcessesConfiguration) {
  ASSERT_TRUE(qov::platform::SetUpFontConfiguration());
  FcConfig* current = FcConfigGetCurrent();
  ASSERT_NE(current, nullptr);
  const ParsedFiles parsed = Parsed(current);
  EXPECT_FALSE(parsed.loaded.empty());
  EXPECT_TRUE(parsed.readOnly.empty())
      << "the current configuration is fontconfig's own set-up, not the one set up";
  Config own(FcInitLoadConfigAndFonts());
  EXPECT_EQ(FontFiles(current), FontFiles(own.get()));
  EXPECT_EQ(Match(current, "NanumGothicCoding:pixelsize=13"),
            Match(own.get(), "NanumGothicCoding:pixelsize=13"));
  EXPECT_TRUE(qov::platform::SetUpFontConfiguration()) << "a second call is the first's answer";
  EXPECT_EQ(FcConfigGetCurrent(), current);
}

}  // namespace
