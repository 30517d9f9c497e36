#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/lua_object.h"
#include "core/cvml/cvml_declarations.h"
#include "core/settings/config_persistence.h"

class Config;
using ConfigPtr = std::shared_ptr<Config>;

// One settings file held in memory as a markup document. Its keys are the
// document's direct children: a value, a list of untagged items, or a node.
// Every operation runs on the logic thread; only the background writer works
// elsewhere, and it works on copies.
class Config : public LuaObject
{
public:
    // Shared by a Config and its background writer task.
    struct AsyncSave
    {
        std::mutex mutex;
        std::condition_variable condition;
        // The newest snapshot the writer has not taken yet.
        ConfigPersistence::SaveJob pendingJob;
        bool hasPending = false;
        // A writer task is queued or working.
        bool running = false;
        bool lastResult = true;
    };

    Config();
    ~Config() override;

    // Binds the name and reads the file. A missing file gives false and keeps
    // the document, so that a later save creates the file. A file that cannot
    // be read or parsed is never written over: a ".bad" copy of it is kept in
    // the write directory and the Config is left empty and unbound.
    bool load(const std::string& fileName);
    // Drops the document and the name without saving; false when not loaded.
    bool unload();

    // Writes the document now: merged with the file on disk when a saveAsync
    // recorded merge depths, as it is otherwise. False when not loaded or the
    // write failed; a refused name throws.
    bool save();
    // Records the merge depths and owned keys (they govern every later save
    // until the next load) and queues a snapshot for a worker. A snapshot still
    // waiting is replaced. False when not loaded; a refused name throws.
    bool saveAsync(const ConfigPersistence::MergeDepths& mergeDepths, const std::vector<std::string>& ownedKeys);
    // Waits until the background writer is idle; the result of its last write.
    bool waitForSave();

    void clear();
    // An empty value removes the key.
    void setValue(const std::string& key, const std::string& value);
    // An empty list removes the key.
    void setList(const std::string& key, const std::vector<std::string>& list);
    // "" for a missing key.
    std::string getValue(const std::string& key) const;
    std::vector<std::string> getList(const std::string& key) const;
    bool exists(const std::string& key) const;
    void remove(const std::string& key);
    // Replaces the key by a copy of the node.
    void setNode(const std::string& key, const CVMLNodePtr& node);
    // Adds a copy of the node; an existing node with children is merged with it.
    void mergeNode(const std::string& key, const CVMLNodePtr& node);
    // The document's own node, not a copy.
    CVMLNodePtr getNode(const std::string& key) const;
    int getNodeSize(const std::string& key) const;
    // The key's node; for a missing key and a given node, stores a copy of the
    // node, saves at once and returns the given node.
    CVMLNodePtr getOrCreateNode(const std::string& key, const CVMLNodePtr& node = nullptr);

    const std::string& getFileName() const { return m_fileName; }
    bool isLoaded() const { return !m_fileName.empty() && m_document; }

private:
    // The emitted document as a job for the snapshot road.
    // Nothing when the document cannot be emitted (logged).
    std::optional<ConfigPersistence::SaveJob> makeJob() const;
    // Leaves the Config empty and unbound after an unreadable file.
    void refuseFile(const std::string& fileName, const std::string& error, const std::string* text);

    std::shared_ptr<AsyncSave> m_asyncSave;
    ConfigPersistence::MergeDepths m_mergeDepths;
    std::vector<std::string> m_ownedKeys;
    std::string m_fileName;
    CVMLDocumentPtr m_document;
};
