// flashsvc's command table in the builds it can be made as, with the build
// facts injected: a customer build with release keys (what customers get)
// refuses to sign and runs customer configurations only, but checks and
// loads signed files as every build does; a factory build with the same
// keys, and a development-key build, offer everything.
#include "flashsvc.h"

#include "configs/configurations.h"
#include "configs/selection.h"
#include "configs/sign_tool.h"
#include "devices/zedad_device.h"
#include "sim/simulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The three builds compared: release keys for customers, release keys for the factory, and
// development keys for customers.
const configs::BuildFacts customer_release{.development_keys = false, .factory = false};
const configs::BuildFacts factory_release{.development_keys = false, .factory = true};
const configs::BuildFacts customer_development{.development_keys = true, .factory = false};

// Holds the exit status of one run and all it wrote to its output and error streams.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs flashsvc in this process with string streams for its output, so each test reads the exit
// status and both texts without a terminal.
Outcome flashsvc(const configs::BuildFacts& build, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = flashsvc::run(args, out, err, build);
    return {status, out.str(), err.str()};
}

std::string slurp(const fs::path& path) {
    // Binary mode, so the text compares byte for byte before and after.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns every path below the folder, sorted, so two listings compare equal whatever order the
// directory walk takes.
std::vector<fs::path> listing(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
}

// The example files of each kind, copied and signed with this build's key
// (whatever key the suite is built with).
class BuildFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart, and remove_all
        // clears what a stopped run left behind.
        scratch = fs::temp_directory_path() / ("flashsvc_build_facts." + std::to_string(::getpid()));
        fs::remove_all(scratch);
        for (const char* kind : {"zedad", "rize2", "rize1", "morvane"}) {
            fs::create_directories(scratch / kind);
            std::vector<std::string> files;
            for (const auto& entry : fs::directory_iterator(fs::path(EXAMPLES_DIR) / kind)) {
                const fs::path copy = scratch / kind / entry.path().filename();
                fs::copy_file(entry.path(), copy);
                files.push_back(copy.string());
            }
            std::ostringstream out, err;
            // Each copy is signed in place with this build's key, so every copy verifies. A failed
            // ASSERT inside SetUp stops the test before its body runs.
            ASSERT_EQ(configs::sign_files(files, out, err), 0) << err.str();
        }
    }
    void TearDown() override { fs::remove_all(scratch); }

    std::vector<std::string> files_of(const std::string& kind) const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(scratch / kind)) files.push_back(entry.path().string());
        // Sorted so the files reach the command line in a stable order.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The Ze-DAD settings example with one value changed by hand: its
    // checksum no longer matches.
    fs::path edited_settings() const {
        // This is the copy signed in SetUp, so the edit below breaks a checksum that matched.
        const fs::path file = scratch / "zedad" / "Ze-DAD Settings - example.json";
        std::string text = slurp(file);
        const std::string from = "\"FLASH_DELAY\": 10";
        // If the example no longer holds this exact text, find gives npos and replace throws
        // std::out_of_range, which fails the test.
        text.replace(text.find(from), from.size(), "\"FLASH_DELAY\": 11");
        // Written to a folder of its own so files_of("zedad") never picks up the unsigned copy.
        const fs::path edited = scratch / "edited" / "Ze-DAD Settings - edited.json";
        fs::create_directories(edited.parent_path());
        std::ofstream(edited, std::ios::binary) << text;
        return edited;
    }

    // `load --dry-run` of a kind's files under `config`: checks and plans,
    // sends nothing, needs no port.
    Outcome dry_run(const configs::BuildFacts& build, const std::string& config, const std::string& kind) const {
        // --config is a global option, so it goes before the command.
        std::vector<std::string> args{"--config", config, "load", "--dry-run"};
        for (const std::string& f : files_of(kind)) args.push_back(f);
        return flashsvc(build, args);
    }

    fs::path scratch;
};

TEST_F(BuildFactsTest, CustomerReleaseRefusesToSignAtOnceAndWritesNothing) {
    const fs::path edited = edited_settings();
    const std::string before = slurp(edited);
    const std::vector<fs::path> files_before = listing(scratch);
    for (const std::vector<std::string>& args : {
             // Three command lines: with a file, with none, and with other options around it. Each
             // time sign is refused with the same message before the port or the files are looked
             // at.
             std::vector<std::string>{"sign", edited.string()},
             std::vector<std::string>{"sign"},
             std::vector<std::string>{"--port", "/dev/null", "sign", edited.string(), "--log", "DEBUG"},
         }) {
        const Outcome r = flashsvc(customer_release, args);
        // The argument count names the failing case.
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.err, "ArgumentError: sign is not part of a customer build\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(slurp(edited), before);
    // The sorted listing is the same as before, so no file was made or removed.
    EXPECT_EQ(listing(scratch), files_before);
    // Verify is still offered in this build, and the edited file fails it because its checksum no
    // longer matches.
    EXPECT_EQ(flashsvc(customer_release, {"verify", edited.string()}).status, 1);
}

TEST_F(BuildFactsTest, CustomerReleaseRunsCustomerConfigurationsOnly) {
    // clang-format off
    const struct { const char* config; const char* kind; } cases[] = {
        {"zedad_customer_config",   "zedad"},   {"zedad_factory_config",   "zedad"},
        {"rize2_customer_config",   "rize2"},   {"rize2_factory_config",   "rize2"},
        {"rize1_customer_config",   "rize1"},   {"rize1_factory_config",   "rize1"},
        {"morvane_customer_config", "morvane"}, {"morvane_factory_config", "morvane"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        // Whether a configuration is a factory one is asked of the configs library, not read from
        // its name.
        const bool factory = configs::is_factory(configs::configuration(c.config));
        const Outcome r = dry_run(customer_release, c.config, c.kind);
        if (factory) {
            EXPECT_EQ(r.status, 2);
            // A factory configuration is refused as an argument error, with status 2 and nothing
            // on the output.
            EXPECT_EQ(r.err, std::string("ArgumentError: --config ") + c.config +
                                 " is a factory configuration, not part of a customer build\n");
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_THAT(r.out, Not(HasSubstr("ERROR")));
        }
        // The builds that make files and test devices take every one.
        for (const configs::BuildFacts& build : {factory_release, customer_development})
            EXPECT_EQ(dry_run(build, c.config, c.kind).status, 0);
    }

    // An unknown name is an argument error, and the list offered names the customer configurations
    // only.
    const Outcome unknown = flashsvc(customer_release, {"--config", "nope", "verify", files_of("zedad")[0]});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "ArgumentError: --config must be one of zedad_customer_config, rize2_customer_config, "
              "rize1_customer_config, morvane_customer_config, not 'nope'\n");
}

TEST_F(BuildFactsTest, CustomerReleaseChecksOnlyRecipesOfItsOwnConfigurations) {
    // A production recipe names its configuration: a customer build takes
    // one of its own and refuses a factory one before any device is reached.
    auto recipe = [&](const std::string& config) {
        const fs::path file = scratch / (config + ".json");
        std::ofstream(file) << R"({"configuration": ")" << config << R"(", "settings": "zedad"})";
        return file.string();
    };
    const Outcome own = flashsvc(customer_release, {"run", "--check", recipe("zedad_customer_config")});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_THAT(own.out, HasSubstr("configuration: zedad_customer_config"));

    const std::string factory = recipe("zedad_factory_config");
    const Outcome refused = flashsvc(customer_release, {"run", "--check", factory});
    // Status 1, not 2: the configuration comes from the file, so this is a refused file rather
    // than a bad command line, unlike --config above.
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err,
                HasSubstr("Refused: " + factory +
                          ": zedad_factory_config is a factory configuration, not part of a customer build"));
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(flashsvc(factory_release, {"run", "--check", factory}).status, 0);
}

TEST_F(BuildFactsTest, FactoryReleaseWithTheSameKeysSigns) {
    const fs::path edited = edited_settings();
    const Outcome signed_run = flashsvc(factory_release, {"sign", edited.string()});
    EXPECT_EQ(signed_run.status, 0) << signed_run.err;
    // A customer build verifies what the factory build signed, since both hold the same release
    // keys.
    const Outcome verified = flashsvc(customer_release, {"verify", edited.string()});
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.out, edited.string() + ": valid\n");
}

TEST_F(BuildFactsTest, HelpAndVersionSayWhatTheBuildOffers) {
    const struct {
        configs::BuildFacts build;
        bool signs;
        const char* keys_and_release;
    } cases[] = {
        {customer_release, false, "keys: release keys\nrelease: customer\n"},
        {factory_release, true, "keys: release keys\nrelease: factory\n"},
        {customer_development, true, "keys: development keys, not for delivery\nrelease: customer\n"},
    };
    // Each build is asked for help and version. Only the sign line and the keys and release lines
    // differ between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys_and_release);
        const Outcome help = flashsvc(c.build, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, HasSubstr("  verify FILE..."));
        // The help shows the sign line only in builds that sign; the others say they do not sign
        // files.
        EXPECT_EQ(help.out.find("  sign FILE...") != std::string::npos, c.signs);
        EXPECT_EQ(help.out.find("does not sign them") != std::string::npos, !c.signs);

        const Outcome version = flashsvc(c.build, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_THAT(version.out, HasSubstr(c.keys_and_release));
    }
    const Outcome customer_help = flashsvc(customer_release, {"--help"});
    EXPECT_THAT(customer_help.out, HasSubstr("zedad_customer_config, rize2_customer_config, rize1_customer_config or "
                                             "morvane_customer_config"));
    // A customer build's help never mentions a factory configuration.
    EXPECT_THAT(customer_help.out, Not(HasSubstr("factory_config")));
}

// Signed files reach the device as in every build: checking a file is not
// signing it.
TEST_F(BuildFactsTest, CustomerReleaseLoadsASignedFile) {
    sim::Simulator sim(sim::Options{});
    sim.start();
    const std::string settings = (scratch / "zedad" / "Ze-DAD Settings - example.json").string();
    // The file was signed in SetUp with the suite's key, so a customer build loads it like any
    // other build.
    const Outcome r = flashsvc(customer_release, {"--port", sim.slave_path(), "--timeout", "0.5", "load", settings});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Write settings: Succedded"));

    // A driver with no link, used only as the register map to look up an address.
    const devices::ZeDAD map(nullptr, 1, std::nullopt);
    const auto target = static_cast<std::size_t>(map.find_register("TARGET_VOLT.").address);
    // saved_settings is the device's saved copy, so the load both wrote and saved the value.
    EXPECT_EQ(sim.saved_settings().at(target), 48000);
    EXPECT_FALSE(sim.unlocked());
}

}  // namespace
