#include "shell/distribution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "shell/data_directory.h"
#include "shell/help_file.h"
#include "support/temp_registry.h"

namespace linnet {
namespace {

using ::testing::ElementsAre;
using testsupport::ScopedCurrentDirectory;
using testsupport::TempDirectory;
using testsupport::TempRegistry;

constexpr auto HKLM = RegistryHive::LocalMachine;
constexpr auto HKCU = RegistryHive::CurrentUser;
constexpr const char* kMarrowGeneric = "Software\\Marrow\\Generic";
constexpr const char* kVelmoraGeneric = "Software\\Velmora\\VX900\\Generic";
constexpr const char* kTandryNotice = "Copyright \xA9 2026 Tandry Flux Ltd.\nAll rights reserved.";
constexpr const char* kVelmoraNotice = "Copyright \xA9 2026 Velmora Ltd.\nAll rights reserved.";

TEST(ClassifyDistribution, ComparesTheWholeTextExactly) {
  const std::pair<std::string, Distribution> cases[] = {
      {"", Distribution::None},
      {"MG", Distribution::MG},
      {"TD", Distribution::TD},
      {"CDHX", Distribution::CDHX},
      {"VX900", Distribution::VX900},
      {"TD\n", Distribution::Unrecognised},
      {"TD ", Distribution::Unrecognised},
      {"td", Distribution::Unrecognised},
      {"VX9000", Distribution::Unrecognised},
      {std::string("MG\0junk", 7), Distribution::MG},  // up to the first NUL
  };
  for (const auto& [text, expected] : cases) {
    char buffer[kDistributionBufferSize] = {};
    std::memcpy(buffer, text.data(), text.size());
    EXPECT_EQ(ClassifyDistribution(buffer), expected) << text;
  }
  char full[kDistributionBufferSize];
  std::memset(full, 'M', sizeof full);  // no NUL at all: all 64 bytes
  EXPECT_EQ(ClassifyDistribution(full), Distribution::Unrecognised);
}

class DistributionTest : public ::testing::Test {
 protected:
  DistributionTest() : cwd_(workDir_.Path()) {}

  void SetFile(const std::string& bytes) { workDir_.WriteFile("dstrbtn.if", bytes); }
  void SetValue(const char* keyPath, const std::string& text) {
    GetRegistry().OpenKey(HKLM, keyPath, true)->WriteString("Distribution", text);
  }
  Registry& GetRegistry() { return temp.GetRegistry(); }

  TempDirectory workDir_;
  ScopedCurrentDirectory cwd_;
  TempRegistry temp;
};

TEST_F(DistributionTest, FileAndRegistryDecideRootAndNotice) {
  struct Case {
    const char* file;      // nullptr: no file
    const char* registry;  // nullptr: no value
    const char* root;
    const char* notice;
  };
  const Case cases[] = {
      {nullptr, nullptr, "Software\\Velmora\\VX900\\", kVelmoraNotice},
      {"TD", nullptr, "Software\\Tandry Flux\\", kTandryNotice},
      {"TD\n", nullptr, "Software\\Velmora\\VX900\\", kVelmoraNotice},
      {"TD\n", "TD", "Software\\Tandry Flux\\", kTandryNotice},
      {"TD", "MG", "Software\\Marrow\\", kTandryNotice},
      {"CDHX", nullptr, "Software\\Marrow\\", kVelmoraNotice},
      {nullptr, "MG", "Software\\Marrow\\", kVelmoraNotice},
      {"VX900", "TD", "Software\\Tandry Flux\\", kTandryNotice},
      {"junk", nullptr, "Software\\Velmora\\VX900\\", kVelmoraNotice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file ? c.file : "-") + " / " + (c.registry ? c.registry : "-"));
    std::filesystem::remove(workDir_.Path() / "dstrbtn.if");
    GetRegistry().DeleteKey(HKLM, "Software");
    if (c.file) SetFile(c.file);
    if (c.registry) SetValue(kMarrowGeneric, c.registry);
    EXPECT_EQ(registryRoot(GetRegistry()), c.root);
    EXPECT_EQ(copyrightNotice(GetRegistry()), c.notice);
  }
}

TEST_F(DistributionTest, TheFileIsReadUpToSixtyFourBytes) {
  SetFile("TD");
  EXPECT_EQ(readDistributionFile(), Distribution::TD);
  SetFile(std::string(64, 'x') + "TD");
  EXPECT_EQ(readDistributionFile(), Distribution::Unrecognised);
  SetFile("");
  EXPECT_EQ(readDistributionFile(), Distribution::None);
}

TEST_F(DistributionTest, TheVelmoraKeyIsAskedOnlyWithoutTheMarrowKey) {
  SetValue(kVelmoraGeneric, "TD");
  EXPECT_EQ(readDistributionRegistry(GetRegistry()), Distribution::TD);
  GetRegistry().CreateKey(HKLM, kMarrowGeneric);  // exists, without the value
  EXPECT_EQ(readDistributionRegistry(GetRegistry()), Distribution::None);
  EXPECT_EQ(registryRoot(GetRegistry()), "Software\\Velmora\\VX900\\");
}

TEST_F(DistributionTest, TheValueIsReadWhateverItsTypeIfItFits) {
  auto key = GetRegistry().OpenKey(HKLM, kMarrowGeneric, true);
  key->WriteBinary("Distribution", "CDHX", 4);
  EXPECT_EQ(readDistributionRegistry(GetRegistry()), Distribution::CDHX);
  key->WriteString("Distribution", std::string(63, 'M'));  // 64 bytes with its NUL
  EXPECT_EQ(readDistributionRegistry(GetRegistry()), Distribution::Unrecognised);
  key->WriteString("Distribution", "MG" + std::string(62, ' '));  // 65 bytes: not read
  EXPECT_EQ(readDistributionRegistry(GetRegistry()), Distribution::None);
}

TEST_F(DistributionTest, ADamagedMachineHiveNamesNoBrand) {
  std::filesystem::create_directories(temp.Directory());
  { std::ofstream(temp.HiveFile(HKLM)) << "garbage"; }
  EXPECT_EQ(readDistributionRegistry(GetRegistry()), Distribution::None);
  SetFile("TD");
  EXPECT_EQ(registryRoot(GetRegistry()), "Software\\Tandry Flux\\");
}

// ---- help file ---------------------------------------------------------------

class HelpFileTest : public DistributionTest {
 protected:
  HelpFileTest() {
    search.currentDirectory = workDir_.Path().string();
    search.helpDirectory = (dataDir_.Path() / "Help").string();
    search.userLanguage = "ENU";
    search.systemLanguage = "FRA";
  }
  void SetDefaultLanguage(const std::string& language) {
    GetRegistry()
        .OpenKey(HKCU, registryRoot(GetRegistry()) + "Generic", true)
        ->WriteString("DefaultLanguage", language);
  }
  std::string HelpFile(const std::string& name) const {
    return dataDir_.WriteFile("Help/" + name, "<html></html>").string();
  }

  TempDirectory dataDir_;
  HelpSearch search;
};

TEST_F(HelpFileTest, CandidatesFollowLanguageThenLocales) {
  EXPECT_THAT(HelpFileCandidates("Linnet", GetRegistry(), search),
              ElementsAre("LinnetENU.hlp", "LinnetFRA.hlp", "LinnetEN.hlp", "LinnetFR.hlp"));
  SetDefaultLanguage("DEU");
  EXPECT_THAT(HelpFileCandidates("Linnet", GetRegistry(), search),
              ElementsAre("LinnetDEU.hlp", "LinnetDE.hlp", "LinnetENU.hlp", "LinnetFRA.hlp",
                          "LinnetEN.hlp", "LinnetFR.hlp"));
  SetDefaultLanguage("DE");  // not three letters: no shortened form
  EXPECT_THAT(HelpFileCandidates("Linnet", GetRegistry(), search),
              ElementsAre("LinnetDE.hlp", "LinnetENU.hlp", "LinnetFRA.hlp", "LinnetEN.hlp",
                          "LinnetFR.hlp"));
  SetDefaultLanguage("");
  search.userLanguage = "";
  search.systemLanguage = "";
  EXPECT_THAT(HelpFileCandidates("Linnet", GetRegistry(), search),
              ElementsAre("Linnet.hlp", "Linnet.hlp", "Linne.hlp", "Linne.hlp"));
}

TEST_F(HelpFileTest, DefaultLanguageLivesUnderTheBrandRoot) {
  SetFile("TD");
  SetDefaultLanguage("DEU");
  EXPECT_TRUE(GetRegistry().KeyExists(HKCU, "Software\\Tandry Flux\\Generic"));
  EXPECT_EQ(HelpFileCandidates("Linnet", GetRegistry(), search).front(), "LinnetDEU.hlp");
  std::filesystem::remove(workDir_.Path() / "dstrbtn.if");
  EXPECT_EQ(HelpFileCandidates("Linnet", GetRegistry(), search).front(), "LinnetENU.hlp");
}

TEST_F(HelpFileTest, TheFirstExistingCandidateWins) {
  EXPECT_EQ(findHelpFile("Linnet", GetRegistry(), search), "Linneten.hlp");  // bare, not searched

  const std::string shortForm = HelpFile("LinnetEN.hlp");
  EXPECT_EQ(findHelpFile("Linnet", GetRegistry(), search), shortForm);
  const std::string system = HelpFile("LinnetFRA.hlp");  // candidate 4 before 5
  EXPECT_EQ(findHelpFile("Linnet", GetRegistry(), search), system);
  workDir_.WriteFile("LinnetENU.hlp", "<html></html>");  // the name itself, in the current dir
  EXPECT_EQ(findHelpFile("Linnet", GetRegistry(), search), "LinnetENU.hlp");

  SetDefaultLanguage("DEU");
  const std::string german = HelpFile("LinnetDE.hlp");
  EXPECT_EQ(findHelpFile("Linnet", GetRegistry(), search), german);
  const std::string exact = HelpFile("LinnetDEU.hlp");
  EXPECT_EQ(findHelpFile("Linnet", GetRegistry(), search), exact);
}

TEST_F(HelpFileTest, AnUnreadableDefaultLanguageCountsAsNone) {
  GetRegistry()
      .OpenKey(HKCU, "Software\\Velmora\\VX900\\Generic", true)
      ->WriteBinary("DefaultLanguage", "DEU", 3);
  HelpFile("LinnetENU.hlp");
  EXPECT_EQ(findHelpFile("Linnet", GetRegistry(), search), search.helpDirectory + "/LinnetENU.hlp");
}

TEST(DataDirectory, ComesFromTheEnvironmentOrTheBuildTree) {
  ::setenv("LINNET_DATA_DIR", "/srv/linnet-data", 1);
  EXPECT_EQ(DataDirectory(), "/srv/linnet-data");
  ::unsetenv("LINNET_DATA_DIR");
  // This test runs from the build tree.
  EXPECT_EQ(DataDirectory(), LINNET_TEST_BUILD_DATA_DIR);
  EXPECT_EQ(HelpSearch::FromEnvironment().helpDirectory, LINNET_TEST_BUILD_DATA_DIR "/Help");
}

}  // namespace
}  // namespace linnet
