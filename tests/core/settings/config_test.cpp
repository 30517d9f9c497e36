/*
 * Tests the settings code from a single document up to its manager and its writes to disk, in a
 * fresh write directory for each test. Config is exercised through its key operations,
 * ConfigManager through its list of loaded documents and its settings, and ConfigPersistence
 * through merged snapshots and saves on another thread. Much depends on binding: load ties a
 * Config to a file name even when the file is missing, but an unparsable file leaves it unbound,
 * so nothing can overwrite that file. The later tests control timing with a FIFO, inotify and
 * killed child processes to see how saves overlap and what a crash leaves.
 */
#include "core/settings/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <physfs.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app/logger.h"
#include "core/base/posix_file.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"
#include "core/settings/config_persistence.h"
#include "core/test_support.h"

// POSIX leaves the declaration of this variable to the program. It hands the test's own
// environment to the spawned crash writer.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using testsupport::LogWatch;
using testsupport::readFile;
using testsupport::writeFile;

// A fresh write directory for every test; PhysFS is set up and shut down here.
class ConfigFixture : public ::testing::Test
{
protected:
    // The log level is raised to information so that LogWatch sees these messages too, and the
    // former level is put back in TearDown.
    void SetUp() override
    {
        m_savedLevel = g_logger.getLevel();
        g_logger.setLevel(Fw::LogInfo);
        // PhysFS must not be initialised twice in a process, so a state left by other tests is
        // used as it is.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string()));
    }

    void TearDown() override
    {
        // This runs before m_dir is destroyed, so PhysFS lets go of the directory before it is
        // deleted.
        g_resources.terminate();
        g_logger.setLevel(m_savedLevel);
    }

    const fs::path& dir() const { return m_dir.path(); }

    // Bound to the name; the file is read when it exists.
    static ConfigPtr open(const std::string& name)
    {
        auto config = std::make_shared<Config>();
        // The result is dropped on purpose: false is normal for a missing file, and the name is
        // bound all the same. After an unparsable file the returned Config is unbound.
        config->load(name);
        return config;
    }

    // Names in the write directory other than the given ones.
    std::vector<std::string> otherFiles(const std::vector<std::string>& expected) const
    {
        // Tests use this to find leftovers such as temporary files. It lists directories too, so
        // an unexpected folder shows up as well.
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            const std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                others.push_back(name);
        }
        return others;
    }

private:
    testsupport::TempDir m_dir{"corvanth-config"};
    Fw::LogLevel m_savedLevel = Fw::LogInfo;
};

// The second line is indented by three spaces, while CVML wants steps of two, so parsing fails on
// it.
constexpr std::string_view kUnparsable = "a: 1\n   b: 2\n";

// ---------------------------------------------------------------------------
// Config: keys, lists and nodes

using ConfigTest = ConfigFixture;

// Every value must come back byte for byte, although many look like CVML syntax: quotes, a colon
// with a space, a list, a comment sign, a null sign or a block marker.
TEST_F(ConfigTest, ValuesReadBackExactlyBeforeAndAfterSaving)
{
    const std::vector<std::string> values = {
        "plain", "two words", "\"quoted\"",  "\"",           "a: b",   "multi\nline", "  padded  ", "[1, 2]", "~", "|",
        "#hash", "tab\there", "back\\slash", "\"half quote", "ends\"", "\\\"x\\\"",   "trailing\n",
    };
    const auto config = open("values.cvml");
    for (size_t i = 0; i < values.size(); ++i)
        config->setValue("k" + std::to_string(i), values[i]);
    // Checking in memory first separates a fault in setValue or getValue from one in writing or
    // parsing the file.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(config->getValue("k" + std::to_string(i)), values[i]) << "before saving, value " << i;
    ASSERT_TRUE(config->save());

    // A second object has nothing in memory, so its values can come only from the file.
    const auto reloaded = std::make_shared<Config>();
    ASSERT_TRUE(reloaded->load("values.cvml"));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(reloaded->getValue("k" + std::to_string(i)), values[i]) << "after loading, value " << i;
}

TEST_F(ConfigTest, SetValueKeepsOneEntryAndEmptyValueRemoves)
{
    const auto config = open("one.cvml");
    config->setValue("key", "first");
    config->setValue("key", "second");
    config->setValue("other", "x");
    ASSERT_TRUE(config->save());
    // Setting a key again changes its value in place: "key" stays ahead of "other" and appears
    // once.
    EXPECT_EQ(readFile(dir() / "one.cvml"), "key: second\nother: x\n");

    // An empty value deletes the key. getValue then answers as it does for a key that was never
    // set, so exists() is the way to ask whether a key is there.
    config->setValue("key", "");
    EXPECT_FALSE(config->exists("key"));
    EXPECT_EQ(config->getValue("key"), "");
    EXPECT_EQ(config->getValue("never-set"), "");
    EXPECT_TRUE(config->exists("other"));
    config->remove("other");
    // Removing a key that is already gone must do no harm.
    config->remove("other");
    EXPECT_FALSE(config->exists("other"));
}

// Lists keep duplicates and their order. A missing key and a key holding a plain value both read
// as an empty list, so getList alone cannot tell them apart.
TEST_F(ConfigTest, ListsKeepOrderAndAreReplacedWhole)
{
    const auto config = open("lists.cvml");
    config->setList("list", {"c", "a", "b", "a"});
    EXPECT_EQ(config->getList("list"), (std::vector<std::string>{"c", "a", "b", "a"}));
    // A shorter list replaces the old one rather than merging into it.
    config->setList("list", {"z"});
    EXPECT_EQ(config->getList("list"), std::vector<std::string>{"z"});
    EXPECT_EQ(config->getNodeSize("list"), 1);

    config->setList("spaced", {"x y", " edge ", "\"q\""});
    config->setValue("value", "v");
    EXPECT_TRUE(config->getList("missing").empty());
    EXPECT_TRUE(config->getList("value").empty());
    ASSERT_TRUE(config->save());
    // Inner spaces, outer spaces and quotes have to survive the file, just as they do for single
    // values.
    EXPECT_EQ(open("lists.cvml")->getList("spaced"), (std::vector<std::string>{"x y", " edge ", "\"q\""}));

    // An empty list removes the key, in the same way as an empty value does.
    config->setList("list", {});
    EXPECT_FALSE(config->exists("list"));
}

// setNode copies the node and gives the copy the key as its tag, whatever tag the caller chose.
// Later changes to the caller's node therefore do not reach the document.
TEST_F(ConfigTest, SetNodeStoresARetaggedCopyAndReplacesTheOldNode)
{
    const auto config = open("nodes.cvml");
    const auto node = CVMLNode::create("anything", true);
    node->writeAt("a", std::string("1"));
    node->writeAt("b", std::string("2"));
    config->setNode("window", node);

    node->writeAt("a", std::string("changed"));
    const auto stored = config->getNode("window");
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, node);
    EXPECT_EQ(stored->tag(), "window");
    EXPECT_EQ(stored->valueAt("a", ""), "1");

    // setNode does not merge: a node without "b" drops it.
    const auto smaller = CVMLNode::create("x", true);
    smaller->writeAt("c", std::string("3"));
    config->setNode("window", smaller);
    // The old node had "a" and "b". A size of 1 shows that both went and "c" alone is left.
    EXPECT_EQ(config->getNodeSize("window"), 1);
    EXPECT_EQ(config->getNode("window")->get("b"), nullptr);

    ASSERT_TRUE(config->save());
    EXPECT_EQ(readFile(dir() / "nodes.cvml"), "window:\n  c: 3\n");
    EXPECT_EQ(config->getNodeSize("missing"), 0);
    EXPECT_EQ(config->getNode("missing"), nullptr);
}

// The first call finds no "window" and creates it. The second overwrites "b" with 20, adds "c" and
// leaves "a" alone, which gives three children.
TEST_F(ConfigTest, MergeNodeMergesIntoAnExistingNode)
{
    const auto config = open("merge.cvml");
    const auto first = CVMLNode::create("n", true);
    first->writeAt("a", std::string("1"));
    first->writeAt("b", std::string("2"));
    config->mergeNode("window", first);

    const auto second = CVMLNode::create("n", true);
    second->writeAt("b", std::string("20"));
    second->writeAt("c", std::string("30"));
    config->mergeNode("window", second);

    const auto merged = config->getNode("window");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->valueAt("a", ""), "1");
    EXPECT_EQ(merged->valueAt("b", ""), "20");
    EXPECT_EQ(merged->valueAt("c", ""), "30");
    EXPECT_EQ(config->getNodeSize("window"), 3);
}

// Unlike the node passed to setNode, the node returned by getNode is shared with the document. A
// write to it is a change of the settings and goes out with the next save.
TEST_F(ConfigTest, GetNodeGivesTheDocumentsOwnNode)
{
    const auto config = open("live.cvml");
    const auto node = CVMLNode::create("n", true);
    node->writeAt("a", std::string("1"));
    config->setNode("window", node);

    config->getNode("window")->writeAt("a", std::string("2"));
    ASSERT_TRUE(config->save());
    EXPECT_EQ(readFile(dir() / "live.cvml"), "window:\n  a: 2\n");
}

TEST_F(ConfigTest, GetOrCreateNodeSavesACopyOfTheGivenNode)
{
    const auto config = open("create-node.cvml");
    // With no node to fall back on, a missing key gives null, and nothing is saved.
    EXPECT_EQ(config->getOrCreateNode("missing"), nullptr);
    EXPECT_FALSE(fs::exists(dir() / "create-node.cvml"));

    const auto given = CVMLNode::create("x", true);
    given->writeAt("a", std::string("1"));
    const auto result = config->getOrCreateNode("window", given);
    // On creation the caller gets back its own node, not the stored copy. The file is already
    // written at this point, without a call to save().
    EXPECT_EQ(result, given);
    EXPECT_EQ(readFile(dir() / "create-node.cvml"), "window:\n  a: 1\n");

    // The document holds a copy: later changes to the result stay out of it.
    result->writeAt("a", std::string("2"));
    EXPECT_EQ(config->getNode("window")->valueAt("a", ""), "1");

    const auto other = CVMLNode::create("y", true);
    other->writeAt("b", std::string("9"));
    // Once the key exists, the document's own node is returned and the offered one is ignored,
    // with no merging: "b" does not appear.
    EXPECT_EQ(config->getOrCreateNode("window", other), config->getNode("window"));
    EXPECT_EQ(config->getNode("window")->get("b"), nullptr);
}

TEST_F(ConfigTest, LoadOfAMissingFileBindsTheNameForALaterSave)
{
    const auto config = std::make_shared<Config>();
    EXPECT_FALSE(config->isLoaded());
    // Without a name there is nowhere to write, so save() reports false. The document itself
    // already accepts values.
    EXPECT_FALSE(config->save());
    // Loading a missing file must not clear what was set before it. This value has to reach the
    // file in the end.
    config->setValue("early", "kept");

    EXPECT_FALSE(config->load("later.cvml"));
    EXPECT_EQ(config->getFileName(), "later.cvml");
    EXPECT_TRUE(config->isLoaded());
    // Binding the name creates nothing on disk; the file appears with the first save.
    EXPECT_FALSE(fs::exists(dir() / "later.cvml"));
    ASSERT_TRUE(config->save());
    EXPECT_EQ(readFile(dir() / "later.cvml"), "early: kept\n");
}

TEST_F(ConfigTest, LoadReplacesTheDocumentAndClearEmptiesIt)
{
    writeFile(dir() / "a.cvml", "only-a: 1\nshared: a\n");
    writeFile(dir() / "b.cvml", "shared: b\n");
    const auto config = open("a.cvml");
    EXPECT_EQ(config->getValue("only-a"), "1");
    ASSERT_TRUE(config->load("b.cvml"));
    // A second load starts from the new file alone, so keys of the first one do not linger.
    EXPECT_FALSE(config->exists("only-a"));
    EXPECT_EQ(config->getValue("shared"), "b");

    // clear() empties the document but keeps its name, so the following save goes to b.cvml.
    config->clear();
    EXPECT_FALSE(config->exists("shared"));
    ASSERT_TRUE(config->save());
    // An empty document is written as a single line break, which has to load again without an
    // error.
    EXPECT_EQ(readFile(dir() / "b.cvml"), "\n");
    EXPECT_TRUE(open("b.cvml")->isLoaded());
}

TEST_F(ConfigTest, UnparsableFileIsKeptWithABadCopyAndNeverOverwritten)
{
    writeFile(dir() / "broken.cvml", kUnparsable);
    // An older ".bad" copy must not stop the new one: it is replaced by the text that failed to
    // parse just now.
    writeFile(dir() / "broken.cvml.bad", "an older copy\n");
    const auto config = std::make_shared<Config>();
    config->setValue("before", "x");

    const LogWatch log;
    EXPECT_FALSE(config->load("broken.cvml"));
    const auto messages = log.messages();
    // One message gives the parse error and the other names the copy. An exact count also catches
    // a repeated report.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].starts_with("Unable to parse configuration file 'broken.cvml': CVML error in"))
        << messages[0];
    EXPECT_NE(messages[0].find("must indent every 2 spaces"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find((dir() / "broken.cvml.bad").string()), std::string::npos) << messages[1];
    EXPECT_EQ(readFile(dir() / "broken.cvml.bad"), kUnparsable);

    // Empty and unbound: no road leads back to the user's file.
    EXPECT_FALSE(config->isLoaded());
    EXPECT_EQ(config->getFileName(), "");
    // Unlike after a missing file, values set before the load are dropped here.
    EXPECT_FALSE(config->exists("before"));
    config->setValue("after", "y");
    EXPECT_FALSE(config->save());
    // The asynchronous save must refuse an unbound document as well, even when it is given a depth
    // table.
    EXPECT_FALSE(config->saveAsync({{"after", 1}}, {"after"}));
    EXPECT_EQ(readFile(dir() / "broken.cvml"), kUnparsable);
}

TEST_F(ConfigTest, RepeatedDefinitionsLoadAndAChangeIsSaved)
{
    // A definition written twice without a separator: the later one counts,
    // as for a key written twice, and every save road can write the file.
    const std::string text = "&theme\n  color: red\nvolume: 3\n&theme\n  color: blue\n";
    const struct
    {
        const char* road;
        std::function<bool(Config&)> save;
    } roads[] = {
        {"save", [](Config& config) { return config.save(); }},
        {"merged asynchronous save",
         [](Config& config) {
             // saveAsync tells only whether the write was accepted. waitForSave has to follow to
             // learn whether it succeeded, and to let the test read the file.
             return config.saveAsync({{"volume", 1}}, {"volume"}) && config.waitForSave();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        // The first road rewrites the file, so the repeated definitions have to be put back for
        // the second.
        writeFile(dir() / "repeated.cvml", text);
        const auto config = open("repeated.cvml");
        ASSERT_TRUE(config->isLoaded());
        EXPECT_EQ(config->getNode("&theme")->valueAt("color", ""), "blue");

        config->setValue("volume", "5");
        ASSERT_TRUE(road.save(*config));
        // The two definitions become one, in the place of the first and with the colour of the
        // second. Both roads must give the same text.
        EXPECT_EQ(readFile(dir() / "repeated.cvml"), "&theme:\n  color: blue\nvolume: 5\n");
        const auto reloaded = open("repeated.cvml");
        EXPECT_EQ(reloaded->getValue("volume"), "5");
        EXPECT_EQ(reloaded->getNode("&theme")->valueAt("color", ""), "blue");
    }
}

// Unloading throws away unsaved changes and the name. A second call finds nothing to drop and
// returns false.
TEST_F(ConfigTest, UnloadDropsTheDocumentWithoutSaving)
{
    writeFile(dir() / "u.cvml", "a: 1\n");
    const auto config = open("u.cvml");
    config->setValue("a", "2");
    EXPECT_TRUE(config->unload());
    EXPECT_FALSE(config->isLoaded());
    EXPECT_EQ(config->getFileName(), "");
    EXPECT_EQ(readFile(dir() / "u.cvml"), "a: 1\n");
    EXPECT_FALSE(config->unload());

    // Without a document the key operations do nothing.
    config->setValue("b", "1");
    EXPECT_EQ(config->getValue("b"), "");
    EXPECT_FALSE(config->save());
    // A later load of a missing file can be saved again.
    EXPECT_FALSE(config->load("fresh.cvml"));
    config->setValue("c", "3");
    ASSERT_TRUE(config->save());
    EXPECT_EQ(readFile(dir() / "fresh.cvml"), "c: 3\n");
}

// ---------------------------------------------------------------------------
// ConfigManager

using ConfigManagerTest = ConfigFixture;

// Both ways of loading refuse an empty name in the same words, hence two matching messages.
TEST_F(ConfigManagerTest, EmptyNamesAreRefused)
{
    ConfigManager manager;
    manager.init();
    const LogWatch log;
    EXPECT_EQ(manager.loadSettings(""), nullptr);
    EXPECT_EQ(manager.load(""), nullptr);
    EXPECT_EQ(log.count("Must provide a configuration file to load."), 2);
    manager.terminate();
}

TEST_F(ConfigManagerTest, LoadReadsOnceAndGetFindsTheExactName)
{
    writeFile(dir() / "a.cvml", "v: 1\n");
    writeFile(dir() / "settings.cvml", "s: 1\n");
    ConfigManager manager;
    manager.init();
    ASSERT_NE(manager.loadSettings("settings.cvml"), nullptr);
    // The settings document is kept apart from the list, so get() does not find it even under its
    // own name.
    EXPECT_EQ(manager.get("settings.cvml"), nullptr);

    const auto config = manager.load("a.cvml");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(manager.get("a.cvml"), config);
    // Names are compared as text. "/a.cvml" may lead to the same file, but it is not the name the
    // document was loaded under.
    EXPECT_EQ(manager.get("/a.cvml"), nullptr);

    writeFile(dir() / "a.cvml", "v: 2\n");
    // A listed document is returned as it is, without looking at the disk, so the new "v: 2" stays
    // unseen.
    EXPECT_EQ(manager.load("a.cvml"), config);
    EXPECT_EQ(config->getValue("v"), "1");

    // A failed load adds nothing to the list. The same name can be tried again later.
    EXPECT_EQ(manager.load("missing.cvml"), nullptr);
    EXPECT_EQ(manager.get("missing.cvml"), nullptr);
    manager.terminate();
}

TEST_F(ConfigManagerTest, CreateMakesAMissingFileAndLoadsAnExistingOne)
{
    writeFile(dir() / "existing.cvml", "v: 1\n");
    ConfigManager manager;
    manager.init();

    const auto created = manager.create("new.cvml");
    ASSERT_NE(created, nullptr);
    // create() writes the new file at once and does not wait for a save.
    EXPECT_TRUE(fs::exists(dir() / "new.cvml"));
    EXPECT_EQ(manager.get("new.cvml"), created);

    const auto existing = manager.create("existing.cvml");
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(existing->getValue("v"), "1");
    // Creating over an existing file loads it and must leave its text untouched.
    EXPECT_EQ(readFile(dir() / "existing.cvml"), "v: 1\n");
    EXPECT_EQ(manager.create("existing.cvml"), existing);
    manager.terminate();
}

TEST_F(ConfigManagerTest, CreateLeavesAnUnparsableFileAlone)
{
    writeFile(dir() / "broken.cvml", kUnparsable);
    ConfigManager manager;
    manager.init();

    const LogWatch log;
    const auto config = manager.create("broken.cvml");
    // A single create() call is expected to report the parse error twice.
    EXPECT_EQ(log.count("Unable to parse configuration file 'broken.cvml'"), 2);
    EXPECT_EQ(readFile(dir() / "broken.cvml"), kUnparsable);
    EXPECT_EQ(readFile(dir() / "broken.cvml.bad"), kUnparsable);
    // The scripts get a Config to work with, but it saves nowhere.
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(config->isLoaded());
    // The unusable object stays off the list. If it were listed, the next create() would hand it
    // out again instead of making a fresh file.
    EXPECT_EQ(manager.get("broken.cvml"), nullptr);
    config->setValue("k", "v");
    EXPECT_FALSE(config->save());

    // Once the user takes the file away, the name can be created again.
    fs::remove(dir() / "broken.cvml");
    const auto fresh = manager.create("broken.cvml");
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->isLoaded());
    EXPECT_EQ(readFile(dir() / "broken.cvml"), "\n");
    manager.terminate();
    // The value set on the first object does not turn up here, since that object was never tied to
    // the file.
    EXPECT_EQ(readFile(dir() / "broken.cvml"), "\n");
}

// unload() and remove() differ: the first also empties the document that callers still hold, while
// the second merely takes it off the list and leaves it usable.
TEST_F(ConfigManagerTest, UnloadAndRemoveTakeDocumentsOffTheList)
{
    writeFile(dir() / "a.cvml", "v: 1\n");
    writeFile(dir() / "b.cvml", "v: 1\n");
    ConfigManager manager;
    manager.init();
    const auto a = manager.load("a.cvml");
    const auto b = manager.load("b.cvml");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    EXPECT_FALSE(manager.unload("unknown.cvml"));
    a->setValue("v", "2");
    EXPECT_TRUE(manager.unload("a.cvml"));
    EXPECT_FALSE(a->isLoaded());
    EXPECT_EQ(manager.get("a.cvml"), nullptr);
    // The value 2 was never saved, so the file still has 1.
    EXPECT_EQ(readFile(dir() / "a.cvml"), "v: 1\n");
    EXPECT_FALSE(manager.unload("a.cvml"));

    manager.remove(b);
    EXPECT_EQ(manager.get("b.cvml"), nullptr);
    EXPECT_TRUE(b->isLoaded());
    // A new load reads the file again into a new object.
    const auto again = manager.load("b.cvml");
    // The test still holds b, so its memory cannot be used again and a different pointer proves a
    // new object.
    EXPECT_NE(again, b);
    manager.terminate();
}

// Ending the manager saves the settings document without being asked, but drops the changes in
// listed documents. Callers that want those kept must save them first.
TEST_F(ConfigManagerTest, TerminateSavesOnlyTheSettings)
{
    writeFile(dir() / "listed.cvml", "v: 1\n");
    ConfigManager manager;
    manager.init();
    // A missing settings file: none is returned, yet the name is bound.
    EXPECT_EQ(manager.loadSettings("settings.cvml"), nullptr);
    manager.getSettings()->setValue("volume", "7");
    const auto listed = manager.load("listed.cvml");
    ASSERT_NE(listed, nullptr);
    listed->setValue("v", "2");

    manager.terminate();
    EXPECT_EQ(manager.getSettings(), nullptr);
    EXPECT_EQ(manager.get("listed.cvml"), nullptr);
    // Terminating also unloads the object that the test still holds.
    EXPECT_FALSE(listed->isLoaded());
    EXPECT_EQ(readFile(dir() / "settings.cvml"), "volume: 7\n");
    EXPECT_EQ(readFile(dir() / "listed.cvml"), "v: 1\n");
}

TEST_F(ConfigManagerTest, TerminateDoesNotOverwriteUnparsableSettings)
{
    writeFile(dir() / "settings.cvml", kUnparsable);
    ConfigManager manager;
    manager.init();
    EXPECT_EQ(manager.loadSettings("settings.cvml"), nullptr);
    // getSettings() still gives an object after the failed load, so callers can go on setting
    // values. It has no file name, so neither saveSettings() nor terminate() writes them anywhere.
    manager.getSettings()->setValue("volume", "7");
    manager.saveSettings();
    manager.terminate();
    EXPECT_EQ(readFile(dir() / "settings.cvml"), kUnparsable);
    EXPECT_EQ(readFile(dir() / "settings.cvml.bad"), kUnparsable);
}

// ---------------------------------------------------------------------------
// Persistence: paths, merged snapshots, asynchronous saves, crashes

using ConfigPersistenceTest = ConfigFixture;

// A settings name is always taken relative to the write directory. Leading and doubled slashes and
// "." parts fall away, and ".." is resolved as long as it does not climb out.
TEST_F(ConfigPersistenceTest, SettingsPathStaysInTheWriteDirectory)
{
    const struct
    {
        std::string name;
        std::string expected;
    } accepted[] = {
        {"settings.cvml", "settings.cvml"}, {"/settings.cvml", "settings.cvml"}, {"a/b.cvml", "a/b.cvml"},
        {"a/../b.cvml", "b.cvml"},          {"./a/./b.cvml", "a/b.cvml"},        {"//a//b.cvml", "a/b.cvml"},
    };
    for (const auto& c : accepted)
        EXPECT_EQ(ConfigPersistence::settingsPath(c.name), dir() / c.expected) << c.name;

    // Refused are names that climb above the directory, such as "a/../../x.cvml"; names that leave
    // no file name, such as "a/" or "a/.."; and a name with a zero byte, which a C string would
    // cut short to "a".
    const std::vector<std::string> refused = {
        "../x.cvml", "a/../../x.cvml", "/../x.cvml", "a/b/../../../x.cvml",  "..", "",
        "/",         "a/..",           "a/",         std::string("a\0b", 3),
    };
    for (const auto& name : refused) {
        // The try block lets the test compare the message as well, not just the type of the
        // exception.
        try {
            ConfigPersistence::settingsPath(name);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "invalid settings path") << name;
        }
    }
    // The byte 0xff cannot occur in UTF-8. Only the type of the error is checked for this name.
    EXPECT_THROW(ConfigPersistence::settingsPath("bad\xff.cvml"), std::runtime_error);

    // A refused name reaches the caller of save and saveAsync.
    // The plain road refuses it through the resource manager.
    const auto config = open("../outside.cvml");
    // No depth table is set yet, so this save takes the plain road and returns false.
    EXPECT_FALSE(config->save());
    EXPECT_THROW(config->saveAsync({{"K", 1}}, {}), std::runtime_error);
    // The same call now throws. The failed saveAsync has left its depth table behind, which sends
    // later synchronous saves down the merged road.
    EXPECT_THROW(config->save(), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir().parent_path() / "outside.cvml"));
}

// In a merge, "owned" lists the entry names this process may change, and the depth says how far
// below the key those entries lie. Entries kept from disk come first and the owned ones from
// memory follow, which fixes the order in the expected texts. In the first depth 2 case, X keeps B
// from disk and takes A from memory, Y loses A because memory has no Y, and Z, absent on disk,
// gets just its owned A.
TEST_F(ConfigPersistenceTest, MergedSnapshotsTakeOwnedEntriesFromMemoryAndTheRestFromDisk)
{
    const struct
    {
        const char* what;
        std::optional<std::string> disk;
        std::string memory;
        ConfigPersistence::MergeDepths depths;
        std::vector<std::string> owned;
        std::string expected;
    } cases[] = {
        {"depth 1: owned A from memory, B from disk, memory-only C dropped",
         "K:\n  A: d\n  B: d\n",
         "K:\n  A: m\n  B: m\n  C: m\n",
         {{"K", 1}},
         {"A"},
         "K:\n  B: d\n  A: m\n"},
        {"depth 1: an owned entry missing in memory goes",
         "K:\n  A: d\n  B: d\n",
         "K:\n  B: m\n",
         {{"K", 1}},
         {"A"},
         "K:\n  B: d\n"},
        {"depth 0 behaves as depth 1",
         "K:\n  A: d\n  B: d\n",
         "K:\n  A: m\n  B: m\n",
         {{"K", 0}},
         {"A"},
         "K:\n  B: d\n  A: m\n"},
        {"depth 2: entries are the grandchildren",
         "K:\n  X:\n    A: d\n    B: d\n  Y:\n    A: d\n    B: d\n",
         "K:\n  X:\n    A: m\n    B: m\n  Z:\n    A: m\n    B: m\n",
         {{"K", 2}},
         {"A"},
         "K:\n  X:\n    B: d\n    A: m\n  Y:\n    B: d\n  Z:\n    A: m\n"},
        {"values: not owned from disk, owned from memory",
         "K: d\nO: d\n",
         "K: m\nO: m\n",
         {{"K", 1}, {"O", 1}},
         {"O"},
         "K: d\nO: m\n"},
        {"values: a side without the node stands in", "O: d\n", "K: m\n", {{"K", 1}, {"O", 1}}, {"O"}, "K: m\nO: d\n"},
        {"depth 2 carries the values of nested nodes",
         "K:\n  X: dx\n    A: d\n",
         "K:\n  X: mx\n    A: m\n",
         {{"K", 2}},
         {"A"},
         "K:\n  X: dx\n    A: m\n"},
        {"merged keys go after the others; other keys come from memory",
         "K:\n  A: d\nP: d\nQ: d\n",
         "K:\n  A: m\nP: m\n",
         {{"K", 1}},
         {},
         "P: m\nK:\n  A: d\n"},
        {"a key on neither side is not made", "P: d\n", "P: m\n", {{"K", 1}}, {"A"}, "P: m\n"},
        {"without a file on disk the snapshot is written as it is",
         std::nullopt,
         "K:\n  A: m\n  B: m\n",
         {{"K", 1}},
         {"A"},
         "K:\n  A: m\n  B: m\n"},
        {"an empty depth table does not read the disk", "K:\n  B: d\n", "K:\n  A: m\n", {}, {"A"}, "K:\n  A: m\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir() / "merge.cvml";
        // A case without disk text needs the file to be truly absent, not left over from the case
        // before.
        fs::remove(target);
        if (c.disk)
            writeFile(target, *c.disk);
        // The snapshot is written directly, without a Config, so the file can be read as soon as
        // the call returns.
        EXPECT_TRUE(ConfigPersistence::writeSnapshot({target, c.memory, c.depths, c.owned}));
        EXPECT_EQ(readFile(target), c.expected);
    }
    // Any other name here would be a temporary file that one of the writes left behind.
    EXPECT_TRUE(otherFiles({"merge.cvml"}).empty());
}

// Each case fails at another stage: reading the old file, writing the new text, or putting it in
// the place of the old one. Every failure is logged once and returned as false.
TEST_F(ConfigPersistenceTest, FailedSnapshotsLeaveTheTargetAlone)
{
    const struct
    {
        const char* what;
        std::string name;
        std::optional<std::string> disk;
        ConfigPersistence::MergeDepths depths;
        std::string error;
    } cases[] = {
        {"unparsable disk file",
         "broken.cvml",
         std::string(kUnparsable),
         {{"K", 1}},
         "CVML error in 'existing settings"},
        {"missing directory",
         "missing-dir/settings.cvml",
         std::nullopt,
         {{"K", 1}},
         "unable to write settings snapshot"},
        {"target is a directory", "dir.cvml", std::nullopt, {}, "unable to replace settings file"},
    };
    fs::create_directory(dir() / "dir.cvml");
    // The inner folder makes the target a directory with contents, so the last check can show that
    // nothing was cleared away to make room.
    fs::create_directory(dir() / "dir.cvml" / "inside");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.disk)
            writeFile(dir() / c.name, *c.disk);
        const LogWatch log;
        EXPECT_FALSE(ConfigPersistence::writeSnapshot({dir() / c.name, "K:\n  A: m\n", c.depths, {"A"}}));
        const auto messages = log.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("Unable to save settings snapshot: " + c.error)) << messages[0];
        if (c.disk) {
            EXPECT_EQ(readFile(dir() / c.name), *c.disk);
        }
    }
    // Besides temporary files, this would show "missing-dir": a failed write must not create the
    // folder it lacks.
    EXPECT_TRUE(otherFiles({"broken.cvml", "dir.cvml"}).empty());
    EXPECT_TRUE(fs::is_directory(dir() / "dir.cvml" / "inside"));
}

// A save puts a new file in the place of the old one, and a new file would get default
// permissions. The mode has to be carried over, or a private file would become readable to others
// after its first save.
TEST_F(ConfigPersistenceTest, SnapshotKeepsThePermissionsOfTheFileItReplaces)
{
    const fs::path target = dir() / "private.cvml";
    writeFile(target, "K:\n  A: d\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(ConfigPersistence::writeSnapshot({target, "K:\n  A: m\n", {{"K", 1}}, {"A"}}));
    EXPECT_EQ(readFile(target), "K:\n  A: m\n");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigPersistenceTest, SnapshotClearsStaleTemporariesOfItsTarget)
{
    // What killed writers left, by the names of this and earlier versions.
    const std::vector<std::string> stale = {"private.cvml.pending-1712345678901234", "private.cvml.tmp-Zq81xY",
                                            "private.cvml.tmp-" + std::to_string(getpid()) + "-1"};
    // A backup is not a temporary file, and the second name belongs to another target, so the
    // cleaning is not meant for them.
    const std::vector<std::string> kept = {"private.cvml.bak", "other.cvml.tmp-Zq81xY"};
    // One minute past the limit is enough to count as stale. The time must be set after writing,
    // since writing renews it.
    const auto longAgo = fs::file_time_type::clock::now() - posix::kStaleTemporaryAge - std::chrono::minutes(1);
    for (const auto& names : {stale, kept}) {
        for (const auto& name : names) {
            writeFile(dir() / name, "left behind");
            fs::last_write_time(dir() / name, longAgo);
        }
    }
    ASSERT_TRUE(ConfigPersistence::writeSnapshot({dir() / "private.cvml", "K:\n  A: m\n", {}, {}}));
    EXPECT_EQ(readFile(dir() / "private.cvml"), "K:\n  A: m\n");
    // An empty list shows that the three stale names are gone and that the write left no temporary
    // file of its own.
    EXPECT_EQ(otherFiles({"private.cvml", kept[0], kept[1]}), std::vector<std::string>());
}

TEST_F(ConfigPersistenceTest, WaitForSaveReportsTheLastAsynchronousWrite)
{
    // The folder "sub" does not exist yet, so loading just binds the name and the first write is
    // bound to fail.
    const auto config = open("sub/settings.cvml");
    // With no write started, there is no failure to report, and the answer is true.
    EXPECT_TRUE(config->waitForSave());
    EXPECT_FALSE(std::make_shared<Config>()->saveAsync({}, {}));

    config->setValue("a", "1");
    // The save is accepted, because the missing folder is noticed only when the writing is done.
    ASSERT_TRUE(config->saveAsync({}, {}));
    EXPECT_FALSE(config->waitForSave());
    // The result is not used up by asking. It stays false until another write has finished.
    EXPECT_FALSE(config->waitForSave());

    fs::create_directory(dir() / "sub");
    ASSERT_TRUE(config->saveAsync({}, {}));
    EXPECT_TRUE(config->waitForSave());
    EXPECT_EQ(readFile(dir() / "sub" / "settings.cvml"), "a: 1\n");
}

// The table given to saveAsync is remembered together with the owned names, and save() then
// follows it. A new table replaces it, and a load clears it.
TEST_F(ConfigPersistenceTest, TheDepthTableGovernsLaterSavesUntilTheNextLoad)
{
    const fs::path target = dir() / "shared.cvml";
    writeFile(target, "K:\n  A: 1\n");
    const auto config = open("shared.cvml");
    // getNode returns the document's own node, so this changes the settings without a call to
    // setNode.
    config->getNode("K")->writeAt("A", std::string("2"));
    ASSERT_TRUE(config->saveAsync({{"K", 1}}, {"A"}));
    EXPECT_TRUE(config->waitForSave());
    EXPECT_EQ(readFile(target), "K:\n  A: 2\n");

    // Another process adds an entry it owns; the synchronous save keeps it.
    writeFile(target, "K:\n  A: 2\n  B: theirs\n");
    config->getNode("K")->writeAt("A", std::string("3"));
    ASSERT_TRUE(config->save());
    // B is not owned, so it comes from disk and stands first; A is owned and comes from memory
    // with its new value.
    EXPECT_EQ(readFile(target), "K:\n  B: theirs\n  A: 3\n");

    // An empty depth table: the memory is written as it is, now and later.
    ASSERT_TRUE(config->saveAsync({}, {}));
    EXPECT_TRUE(config->waitForSave());
    EXPECT_EQ(readFile(target), "K:\n  A: 3\n");
    writeFile(target, "K:\n  A: 3\n  B: theirs\n");
    ASSERT_TRUE(config->save());
    // Merging is off, so the entry of the other process is lost. This is what an empty table asks
    // for.
    EXPECT_EQ(readFile(target), "K:\n  A: 3\n");

    // Loading forgets the depth table as well.
    ASSERT_TRUE(config->saveAsync({{"K", 1}}, {"A"}));
    EXPECT_TRUE(config->waitForSave());
    ASSERT_TRUE(config->load("shared.cvml"));
    writeFile(target, "K:\n  A: 3\n  B: theirs\n");
    // Had the table outlived the load, this save would have kept B.
    ASSERT_TRUE(config->save());
    EXPECT_EQ(readFile(target), "K:\n  A: 3\n");
}

TEST_F(ConfigPersistenceTest, QuickAsynchronousSavesCoalesce)
{
    // The target is a FIFO: a merged write opening it to read blocks until
    // the test opens the other end, so the test decides when each write may
    // go on, and knows the writer has taken its snapshot by then.
    const fs::path target = dir() / "coalesce.cvml";
    const auto config = open("coalesce.cvml");
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    // setNode replaces K as a whole, so the third state holds A alone and nothing of the X set
    // before.
    const auto setState = [&](const std::vector<std::pair<std::string, std::string>>& entries) {
        const auto node = CVMLNode::create("K", true);
        for (const auto& [key, value] : entries)
            node->writeAt(key, value);
        config->setNode("K", node);
    };

    // The descriptor is left blocking, so the read further down waits for the event. The watch
    // reports closes of a descriptor opened for reading, so the test's own closes of the writing
    // end do not count.
    const int closes = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(closes, 0);
    ASSERT_GE(inotify_add_watch(closes, target.c_str(), IN_CLOSE_NOWRITE), 0);

    const LogWatch log;
    setState({{"A", "1"}, {"X", "1"}});
    ASSERT_TRUE(config->saveAsync({{"K", 1}}, {"A", "X"}));
    // Opening a FIFO for writing blocks until a reader has it open. When this returns, the first
    // write is already reading and holds its snapshot.
    const int first = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);

    // The first write is under way; the second snapshot waits, and the third
    // replaces it. The second owns X; had it been written, X would read "2".
    setState({{"A", "2"}, {"X", "2"}});
    // The first write is still waiting for text, so this snapshot can only be queued.
    ASSERT_TRUE(config->saveAsync({{"K", 1}}, {"A", "X"}));
    setState({{"A", "3"}});
    ASSERT_TRUE(config->saveAsync({{"K", 1}}, {"A"}));

    // The first write fails on what it reads, so the FIFO stays for the next.
    // Its reading end must be closed before the test opens the FIFO again, or
    // the next text would go to the first write.
    ASSERT_EQ(::write(first, kUnparsable.data(), kUnparsable.size()), ssize_t(kUnparsable.size()));
    ::close(first);
    inotify_event event{};
    // The watch is on the file itself, so the event carries no name and is exactly as long as the
    // structure. A full read thus means one event.
    ASSERT_EQ(::read(closes, &event, sizeof(event)), ssize_t(sizeof(event)));
    EXPECT_TRUE(event.mask & IN_CLOSE_NOWRITE);

    // This open is answered by the write of the third snapshot, which reads the FIFO as its file
    // on disk.
    const int second = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(second, 0);
    const std::string disk = "K:\n  X: disk\n";
    ASSERT_EQ(::write(second, disk.data(), disk.size()), ssize_t(disk.size()));
    ::close(second);

    EXPECT_TRUE(config->waitForSave());
    // The third snapshot owns A alone, so A is 3 from memory and X comes from the text just
    // written. By now a regular file has taken the FIFO's place, and reading it does not block.
    EXPECT_EQ(readFile(target), "K:\n  X: disk\n  A: 3\n");
    // The one failure is the first write, which was fed unparsable text.
    EXPECT_EQ(log.count("Unable to save settings snapshot: "), 1);
    ::close(closes);
}

// The changes to the files of a directory, counted.
class DirectoryEvents
{
public:
    // The watched events cover opening, creating, writing, changing attributes, closing after a
    // write and renaming into place. Counting them lets a kill fall at different steps of a save.
    // Reads do not block, so "nothing waiting" can be told from an event.
    explicit DirectoryEvents(const fs::path& directory) : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_fd < 0 ||
            inotify_add_watch(m_fd, directory.c_str(),
                              IN_OPEN | IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
            throw std::runtime_error("inotify failed");
    }
    ~DirectoryEvents() { ::close(m_fd); }

    int fd() const { return m_fd; }
    // Events are thrown away until none is waiting, so that a later count starts from zero.
    void drain()
    {
        while (read() > 0) {
        }
    }
    // The events waiting now.
    int read()
    {
        // The buffer is read as inotify_event structures, so it needs their alignment.
        alignas(inotify_event) char buffer[4096];
        // With nothing waiting the result is -1, the loop below does not run and the count is 0.
        const ssize_t size = ::read(m_fd, buffer, sizeof(buffer));
        int count = 0;
        // Events vary in length: a fixed header, then a name of len bytes. With a header of 16 and
        // a padded name of 16 bytes, a read of 64 bytes moves the offset to 32 and then 64, which
        // counts two events.
        for (ssize_t offset = 0; offset < size; ++count)
            offset += ssize_t(sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(buffer + offset)->len);
        return count;
    }

private:
    int m_fd;
};

// One state of the crash writer: every value is the iteration number.
long readCompleteState(const fs::path& path)
{
    const auto document = CVMLDocument::parseText(readFile(path), path.string());
    const std::string n = document->valueAt("n", "");
    if (n.empty())
        throw std::runtime_error("no iteration number");
    const auto items = document->at("items")->children();
    if (items.size() != 3)
        throw std::runtime_error("incomplete list");
    for (const auto& item : items) {
        if (item->value() != n)
            throw std::runtime_error("list item " + item->value() + " in state " + n);
    }
    const auto state = document->at("state");
    if (state->children().size() != 16)
        throw std::runtime_error("incomplete state node");
    for (const auto& entry : state->children()) {
        if (entry->value() != n)
            throw std::runtime_error(entry->tag() + " is " + entry->value() + " in state " + n);
    }
    const long iteration = std::stol(n);
    // The padding is 262144 characters of one letter chosen by the iteration: iteration 27 gives
    // 27 % 26 = 1, so "b". Its size makes a write long enough to be interrupted, and a shortened
    // file fails the comparison.
    if (document->valueAt("padding", "") != std::string(1 << 18, char('a' + iteration % 26)))
        throw std::runtime_error("padding of another state");
    return iteration;
}

// A child process saves again and again and is killed at a random point. Whatever the moment, the
// file must hold one whole state, at least as new as the last save the child reported.
TEST_F(ConfigPersistenceTest, AKilledWriterLeavesOneCompleteState)
{
    constexpr int kKills = 15;
    const unsigned seed = std::random_device()();
    // The seed is shown with any failure, so that the same choice of random numbers can be
    // repeated.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    for (const std::string mode : {"plain", "merged"}) {
        SCOPED_TRACE(mode);
        const fs::path directory = dir() / mode;
        fs::create_directory(directory);
        DirectoryEvents events(directory);
        // Each mode has its own directory and so its own count. The number carries over from one
        // killed writer to the next.
        long last = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            int ticks[2];
            // The child reports finished saves through this pipe. Close-on-exec keeps the original
            // ends out of the child, which gets just the copy made as descriptor 3.
            ASSERT_EQ(::pipe2(ticks, O_CLOEXEC), 0);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, ticks[1], 3);
            const std::string program = CONFIG_CRASH_WRITER;
            const std::string directoryText = directory.string();
            char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(directoryText.c_str()),
                                  const_cast<char*>(mode.c_str()), nullptr};
            pid_t pid = 0;
            const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            ::close(ticks[1]);
            // The parent's writing end is closed by now. Otherwise the pipe would stay open after
            // the child's death, and reads would block instead of reporting the end.
            ASSERT_EQ(spawned, 0);

            // Some saves complete; then the kill follows a file event in the
            // directory, so that it lands inside a later write.
            const int saves = std::uniform_int_distribution<int>(1, 4)(random);
            bool running = true;
            for (int i = 0; i < saves && running; ++i) {
                char tick = 0;
                // One byte stands for one finished save. A read of 0 bytes means the child has
                // ended, which stops both waiting loops.
                running = ::read(ticks[0], &tick, 1) == 1;
            }
            // Events of the saves already reported must not count towards the moment of the kill.
            events.drain();
            const int wanted = std::uniform_int_distribution<int>(1, 8)(random);
            for (int seen = 0; seen < wanted && running;) {
                // Watching the pipe as well keeps the wait from hanging when the child dies, since
                // no further file event would come.
                pollfd fds[] = {{events.fd(), POLLIN, 0}, {ticks[0], POLLIN, 0}};
                ASSERT_GT(::poll(fds, 2, -1), 0);
                // Several events may arrive together, so the count can pass the wanted number. The
                // loop therefore tests for less than and not for equality.
                if (fds[0].revents & POLLIN)
                    seen += events.read();
                char tick = 0;
                // A closed pipe may report POLLHUP without POLLIN. Reading then gives 0 bytes and
                // clears "running".
                if (fds[1].revents & (POLLIN | POLLHUP))
                    running = ::read(ticks[0], &tick, 1) == 1;
            }
            ::kill(pid, SIGKILL);
            // The child must be reaped before the file is read: after this call it can no longer
            // change anything.
            int status = 0;
            ::waitpid(pid, &status, 0);
            ::close(ticks[0]);
            // A child that ended by itself was not interrupted in a save, so the run would prove
            // nothing. The status check that follows confirms the kill from the other side.
            ASSERT_TRUE(running) << "the writer stopped on its own, status " << status;
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

            try {
                const long iteration = readCompleteState(directory / "crash.cvml");
                // The writer is expected to go on from the number it finds on disk. With 10 as the
                // last state and 3 reported saves, the file must hold 13 or more; saves finished
                // before the kill may add to it.
                EXPECT_GE(iteration, last + saves) << "kill " << kill;
                last = iteration;
            } catch (const std::exception& error) {
                FAIL() << "kill " << kill << ": " << error.what();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The public configuration file

using ConfigPublicTest = ConfigFixture;

// Covers the defaults and the limits. The largest atlas size defaults to 8192 and is never below
// 2048, so 1024 and -5 both give 2048. The map atlas is cut from 70000 to 65535. Any negative size
// becomes -1, which turns that atlas off, while 0 is kept as it is.
TEST_F(ConfigPublicTest, ConfigIniSetsAtlasSizesAndFonts)
{
    const struct
    {
        const char* what;
        std::optional<std::string> ini;
        uint16_t maxAtlas;
        int32_t mapAtlas;
        int32_t foregroundAtlas;
        // The order is widget, static text, animated text, creature text and item count, the same
        // as in the comparison below.
        std::vector<std::string> fonts;
    } cases[] = {
        {"no file", std::nullopt, 8192, 0, 2048, {"", "", "", "", ""}},
        {"empty file", "", 8192, 0, 2048, {"", "", "", "", ""}},
        {"small max raised", "[graphics]\nmaxAtlasSize=1024\n", 2048, 0, 2048, {"", "", "", "", ""}},
        {"max kept",
         "[graphics]\nmaxAtlasSize=4096\nmapAtlasSize=512\nforegroundAtlasSize=0\n",
         4096,
         512,
         0,
         {"", "", "", "", ""}},
        {"out of range clamped",
         "[graphics]\nmaxAtlasSize=-5\nmapAtlasSize=70000\n",
         2048,
         65535,
         2048,
         {"", "", "", "", ""}},
        {"negative turns an atlas off",
         "[graphics]\nmapAtlasSize=-1\nforegroundAtlasSize=-300\n",
         8192,
         -1,
         -1,
         {"", "", "", "", ""}},
        {"malformed line",
         "[graphics]\nthis line is malformed\nmaxAtlasSize=4096\n[font]\nwidget=verdana-11px\n",
         4096,
         0,
         2048,
         {"verdana-11px", "", "", "", ""}},
        {"every font",
         "[font]\nwidget=w\nstatic-text=s\nanimated-text=a\ncreature-text=c\nitem-count=i\n[graphics]\n",
         8192,
         0,
         2048,
         {"w", "s", "a", "c", "i"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the previous case has to go, or the case without a file would read it.
        fs::remove(dir() / "config.ini");
        if (c.ini)
            writeFile(dir() / "config.ini", *c.ini);
        // A new manager starts from the defaults, so values cannot leak from one case into the
        // next.
        ConfigManager manager;
        const LogWatch log;
        manager.loadPublicConfig("config.ini");
        EXPECT_EQ(manager.getMaxAtlasSize(), c.maxAtlas);
        EXPECT_EQ(manager.getMapAtlasSize(), c.mapAtlas);
        EXPECT_EQ(manager.getForegroundAtlasSize(), c.foregroundAtlas);
        EXPECT_EQ((std::vector<std::string>{manager.getWidgetFont(), manager.getStaticTextFont(),
                                            manager.getAnimatedTextFont(), manager.getCreatureTextFont(),
                                            manager.getItemCountFont()}),
                  c.fonts);
        const auto messages = log.messages();
        if (c.ini) {
            // Neither clamped values nor a malformed line are logged. The text after << is
            // evaluated only when the check fails, so front() is not called on an empty list.
            EXPECT_TRUE(messages.empty()) << messages.front();
        } else {
            // A missing file is reported once, and the defaults stay in force.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].starts_with("Failed to parse public config 'config.ini': unable to open file"))
                << messages[0];
        }
    }
}

// init() reads "config.ini" without being told to and makes an empty settings object with no file
// name. Before it the settings are null.
TEST_F(ConfigPublicTest, InitMakesUnboundSettingsAndReadsConfigIni)
{
    writeFile(dir() / "config.ini", "[graphics]\nmaxAtlasSize=4096\n");
    ConfigManager manager;
    EXPECT_EQ(manager.getSettings(), nullptr);
    manager.init();
    ASSERT_NE(manager.getSettings(), nullptr);
    EXPECT_FALSE(manager.getSettings()->isLoaded());
    EXPECT_EQ(manager.getMaxAtlasSize(), 4096);
    manager.terminate();
    // The settings were never bound to a name, so terminate() has nothing to save and leaves no
    // new file.
    EXPECT_TRUE(otherFiles({"config.ini"}).empty());
}

} // namespace
