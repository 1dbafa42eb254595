/*
 * Tests the signing of JSON settings files. The checksum is the zlib CRC-32 of the object's
 * canonical text with the key appended; the CHECKSUM entry is removed before that text is built,
 * and checking compares the stored value as a number. The tests cover layout changes that must
 * keep a file valid and content changes that must not, loading and writing files, and the name
 * patterns each kind of file must carry.
 */
#include "configs/dict_auth.h"
#include "configs/file_kinds.h"
#include "configs/json_file.h"
#include "core/errors.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using configs::Json;

namespace {

// The key every helper signs and checks with.
constexpr const char* key = "QWERT";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that contains the searched text,
    // such as \n to \r\n, is not replaced again.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// A settings object signed with `key`, in the editors' layout.
std::string signed_text() {
    Json doc = configs::parse_json(R"({"SERIAL": 12, "PRODUCT_ID": 40, "VIN_MAX": 100})");
    // The checksum is computed on a copy because compute_checksum removes CHECKSUM from the object
    // it is given.
    Json copy = doc;
    doc["CHECKSUM"] = configs::compute_checksum(copy, key);
    return configs::editor_text(doc);
}

bool authentic(const std::string& text) {
    Json doc = configs::parse_json(text);
    return configs::authenticity(doc, key);
}

}  // namespace

TEST(DictAuth, CanonicalTextAndKeyFeedTheCrc) {
    Json doc = configs::parse_json(R"({"SERIAL": 12, "PRODUCT_ID": 40, "CHECKSUM": 9})");
    // The canonical text puts each entry on its own line, without indentation, in the object's
    // order, and the key follows the closing brace directly.
    const std::string expected = "{\n\"SERIAL\": 12,\n\"PRODUCT_ID\": 40\n}QWERT";
    // crc32 is started from 0 over the whole string.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(expected.data()), expected.size());
    EXPECT_EQ(configs::compute_checksum(doc, key), crc);
    EXPECT_FALSE(doc.contains("CHECKSUM"));  // the caller's object loses it
    EXPECT_EQ(configs::canonical_text(doc), "{\n\"SERIAL\": 12,\n\"PRODUCT_ID\": 40\n}");
}

TEST(DictAuth, OnlyChecksumIsTheEmptyObject) {
    const std::string text = std::string("{}") + key;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size());
    // With only CHECKSUM present, the signed text is the bare braces followed by the key.
    EXPECT_TRUE(authentic("{\"CHECKSUM\": " + std::to_string(crc) + "}"));
    EXPECT_FALSE(authentic("{\"CHECKSUM\": " + std::to_string(crc + 1) + "}"));
}

// The swap goes through a placeholder: SERIAL's entry becomes @, PRODUCT_ID's becomes SERIAL's,
// then @ becomes PRODUCT_ID's. It must fail, so entry order is part of what is signed; so is the
// number form, since 100.0 differs from 100.
TEST(DictAuth, LayoutChangesKeepAFileValidContentChangesDoNot) {
    const std::string text = signed_text();
    ASSERT_TRUE(authentic(text));
    // Indentation, line breaks and line endings do not enter the canonical text.
    const std::pair<const char*, std::function<std::string(const std::string&)>> cases[] = {
        {"re-indented", [](auto t) { return replaced(t, "    ", "\t  "); }},
        {"one line", [](auto t) { return replaced(t, "\n", " "); }},
        {"CR LF", [](auto t) { return replaced(t, "\n", "\r\n"); }},
        {"CR only", [](auto t) { return replaced(t, "\n", "\r"); }},
    };
    // Every layout variant still authenticates, since the text is parsed before the checksum is
    // recomputed.
    for (const auto& [name, mutate] : cases) EXPECT_TRUE(authentic(mutate(text))) << name;

    // clang-format off
    const std::pair<const char*, std::function<std::string(const std::string&)>> breaking[] = {
        {"swapped", [](auto t) { return replaced(replaced(replaced(t, "SERIAL\": 12", "@"),
                                                          "PRODUCT_ID\": 40", "SERIAL\": 12"),
                                                 "@", "PRODUCT_ID\": 40"); }},
        {"renamed", [](auto t) { return replaced(t, "\"SERIAL\"", "\"SERIAL_\""); }},
        {"added", [](auto t) { return replaced(t, "{\n", "{\n    \"EXTRA\": 1,\n"); }},
        {"100 as 100.0", [](auto t) { return replaced(t, "100", "100.0"); }},
        {"value changed", [](auto t) { return replaced(t, ": 12", ": 13"); }},
    };
    // clang-format on
    for (const auto& [name, mutate] : breaking) EXPECT_FALSE(authentic(mutate(text))) << name;
}

// The stored checksum may be written as a float of the same value. A string, null, a negative
// number, a missing entry or a non-object all fail.
TEST(DictAuth, StoredValueComparesAsANumber) {
    Json doc = configs::parse_json(R"({"A": 1})");
    const auto crc = configs::compute_checksum(doc, key);
    const std::string n = std::to_string(crc);
    EXPECT_TRUE(authentic(R"({"A": 1, "CHECKSUM": )" + n + ".0}"));
    EXPECT_FALSE(authentic(R"({"A": 1, "CHECKSUM": ")" + n + "\"}"));
    EXPECT_FALSE(authentic(R"({"A": 1, "CHECKSUM": null})"));
    EXPECT_FALSE(authentic(R"({"A": 1, "CHECKSUM": -1})"));
    EXPECT_FALSE(authentic(R"({"A": 1})"));
    EXPECT_FALSE(authentic(R"([1, 2])"));
}

// Even a failed check leaves the object without its CHECKSUM entry.
TEST(DictAuth, FailedCheckStillRemovesTheChecksum) {
    Json doc = configs::parse_json(R"({"A": 1, "CHECKSUM": 1})");
    EXPECT_FALSE(configs::authenticity(doc, key));
    EXPECT_EQ(doc, configs::parse_json(R"({"A": 1})"));
}

// A repeated name keeps the position of its first appearance and the value of its last, so both
// objects give the same canonical text and checksum.
TEST(DictAuth, RepeatedNameCountsOnceFirstPlaceLastValue) {
    Json once = configs::parse_json(R"({"A": 3, "B": 2})");
    Json twice = configs::parse_json(R"({"A": 1, "B": 2, "A": 3})");
    EXPECT_EQ(configs::canonical_text(twice), configs::canonical_text(once));
    EXPECT_EQ(configs::compute_checksum(twice, key), configs::compute_checksum(once, key));
}

TEST(DictAuth, NonAsciiEntersAsLowerCaseEscape) {
    const Json doc = configs::parse_json("{\"s\": \"caf\xc3\xa9\", \"\xc3\x89\": 1}");
    EXPECT_EQ(configs::canonical_text(doc), "{\n\"s\": \"caf\\u00e9\",\n\"\\u00c9\": 1\n}");
}

TEST(DictAuth, LoadJsonFile) {
    configs_test::ScratchDir dir;
    const auto good = dir.write("Settings - good.json", signed_text());
    // A loaded file comes back without its CHECKSUM entry.
    const Json loaded = configs::load_json_file(good, key);
    EXPECT_EQ(loaded, configs::parse_json(R"({"SERIAL": 12, "PRODUCT_ID": 40, "VIN_MAX": 100})"));

    // clang-format off
    const std::pair<std::string, const char*> refused[] = {
        {dir.write("unsigned.json", R"({"SERIAL": 12})"), "Json file is corrupted (bad checksum)"},
        {dir.write("array.json", "[1]"), "Json file is corrupted (bad checksum)"},
        {dir.write("tampered.json", replaced(signed_text(), "12", "13")),
         "Json file is corrupted (bad checksum)"},
        {dir.write("broken.json", "{\"SERIAL\": 12,"), nullptr},
    };
    // clang-format on
    for (const auto& [path, message] : refused) {
        SCOPED_TRACE(path);
        const std::string before = configs_test::slurp(path);
        try {
            configs::load_json_file(path, key);
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& e) {
            // A null message means only the exception type is checked, as for the truncated file
            // whose parse error text is not pinned.
            if (message) {
                EXPECT_STREQ(e.what(), message);
            }
        }
        // A refused file must stay byte for byte as it was.
        EXPECT_EQ(configs_test::slurp(path), before);  // nothing written back
    }

    EXPECT_THROW(configs::load_json_file(dir.file("missing.json"), key), core::IoError);
    // A directory path is refused with IoError, like a missing file.
    EXPECT_THROW(configs::load_json_file(dir.path().string(), key), core::IoError);
    try {
        configs::load_json_file(dir.file("missing.json"), key);
    } catch (const core::IoError& e) {
        // The IoError text carries the system's reason for the failure.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
    }
}

TEST(DictAuth, EditorFileIsRefusedUntilSigned) {
    configs_test::ScratchDir dir;
    // A file written by write_json_file has four-space indentation and no CHECKSUM, so
    // load_json_file refuses it.
    const auto path = dir.file("CT - new.json");
    configs::write_json_file(path, configs::parse_json(R"({"CURRENT_0": 500, "MAX_FREQUENCY_0": 10})"));
    EXPECT_EQ(configs_test::slurp(path), "{\n    \"CURRENT_0\": 500,\n    \"MAX_FREQUENCY_0\": 10\n}");
    EXPECT_THROW(configs::load_json_file(path, key), core::ValueError);

    // read_json_file reads without checking the signature, which lets the file be signed and
    // written back.
    Json doc = configs::read_json_file(path);
    Json copy = doc;
    doc["CHECKSUM"] = configs::compute_checksum(copy, key);
    configs::write_json_file(path, doc);
    // After signing, loading returns the two settings only.
    EXPECT_EQ(configs::load_json_file(path, key).size(), 2u);
}

TEST(FileKinds, BaseNamePatterns) {
    using configs::FileKind;
    // The pattern must appear in the base name with the case and spacing shown, and it matches
    // only for its own kind.
    const std::tuple<const char*, FileKind, bool> cases[] = {
        {"Line 3 Settings - final.json", FileKind::Settings, true},
        {"/data/Line 3/Settings - final.json", FileKind::Settings, true},
        {"settings - final.json", FileKind::Settings, false},
        {"Settings -final.json", FileKind::Settings, false},
        {"Settings - dir/final.json", FileKind::Settings, false},  // pattern in a folder only
        {"PRESET - A.json", FileKind::EnergyTable, true},
        {"Access - unit 7.json", FileKind::Access, true},
        {"CT - 12 steps.json", FileKind::CurrentTable, true},
        {"CT-12.json", FileKind::CurrentTable, false},
        {"FT - E0.json", FileKind::FtimeTable, true},
        {"FT - E0.json", FileKind::EnergyTable, false},
    };
    for (const auto& [path, kind, matches] : cases) {
        EXPECT_EQ(configs::name_matches(path, kind), matches) << path;
        if (!matches) {
            try {
                configs::check_file_name(path, kind);
                ADD_FAILURE() << path;
            } catch (const core::IoError& e) {
                // check_file_name refuses every non-matching name with an IoError naming the
                // kind's pattern.
                EXPECT_EQ(e.what(), "Json file name does not match expected format (the name must contain \"" +
                                        std::string(configs::name_pattern(kind)) + "\")");
            }
        }
    }
}
