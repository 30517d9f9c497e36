/*
 * Keeps one configuration document in memory, bound to a file name, and answers and changes it by
 * key. Loading binds the name and parses the text; a file that cannot be read or parsed leaves the
 * object unbound with an empty document. Background saves turn the document into a text snapshot
 * on the calling thread and pass it through a shared, mutex-guarded record, so the writer never
 * touches live nodes. Loading, unloading, a direct save and destruction first wait for that
 * writer, which keeps writes to the file in order.
 */
#include "core/settings/config.h"

#include <optional>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/cvml/cvml_syntax.h"
#include "core/resources/resource_manager.h"

namespace {

// Values are stored so that reading them as text gives back exactly what was
// set, before and after a save: one that looks quoted is quoted once more.
std::string rawText(const std::string& value)
{
    return cvml::isQuoted(value) ? cvml::quoted(value) : value;
}

// Takes snapshots until none is pending; at most one runs per Config.
void runWriter(const std::shared_ptr<Config::AsyncSave>& record)
{
    // The lock is held both when hasPending is tested and when running is cleared. A snapshot
    // queued by saveAsync is therefore either seen by this loop or finds running false and starts
    // a new writer; none is stranded.
    std::unique_lock lock(record->mutex);
    while (record->hasPending) {
        const ConfigPersistence::SaveJob job = std::move(record->pendingJob);
        record->pendingJob = {};
        record->hasPending = false;
        // Unlocked during the write, so saveAsync can queue or replace a snapshot without waiting
        // for the disk.
        lock.unlock();
        bool result = false;
        try {
            result = ConfigPersistence::writeSnapshot(job);
        } catch (...) {
            // writeSnapshot reports its own failures; a waiter must never hang.
        }
        lock.lock();
        record->lastResult = result;
    }
    record->running = false;
    record->condition.notify_all();
}

} // namespace

Config::Config() : m_document(CVMLDocument::create()) {}

Config::~Config()
{
    waitForSave();
}

bool Config::load(const std::string& fileName)
{
    // A snapshot still on its way may be for this very file, so it must be written before the file
    // is read.
    waitForSave();
    m_mergeDepths.clear();
    m_ownedKeys.clear();
    m_fileName = fileName;
    // Bound to a missing file, the Config must still be savable.
    if (!m_document)
        m_document = CVMLDocument::create();

    // False here still leaves the name bound and the values in memory kept, unlike the two
    // failures below, which unbind.
    if (!g_resources.fileExists(fileName))
        return false;

    std::string text;
    try {
        text = g_resources.readFileContents(fileName);
    } catch (const std::exception& error) {
        // There is no text to keep a copy of when the read itself failed.
        refuseFile(fileName, error.what(), nullptr);
        return false;
    }
    try {
        m_document = CVMLDocument::parseText(text, g_resources.resolvePath(fileName));
    } catch (const std::exception& error) {
        refuseFile(fileName, error.what(), &text);
        return false;
    }
    return true;
}

void Config::refuseFile(const std::string& fileName, const std::string& error, const std::string* text)
{
    g_logger.error("Unable to parse configuration file '{}': {}", fileName, error);
    if (text) {
        // A write name has no leading slash: "/a.cfg" is kept as "a.cfg.bad".
        const std::string badName = normalizeVirtualPath(fileName) + ".bad";
        if (g_resources.writeFileContents(badName, *text))
            g_logger.error("Configuration file '{}' is left as it is; a copy was kept as '{}'", fileName,
                           g_resources.getWriteDir() + "/" + badName);
    }
    // Unbound, nothing can save over the user's file.
    m_fileName.clear();
    m_document = CVMLDocument::create();
}

bool Config::unload()
{
    // Waiting comes before the check, so even an unbound object finishes its queued save.
    waitForSave();
    if (!isLoaded())
        return false;
    m_document.reset();
    m_fileName.clear();
    return true;
}

// Dereferences the document, so both callers check isLoaded first. Empty when the document cannot
// be emitted.
std::optional<ConfigPersistence::SaveJob> Config::makeJob() const
{
    ConfigPersistence::SaveJob job;
    job.target = ConfigPersistence::settingsPath(m_fileName);
    try {
        job.text = m_document->emit();
    } catch (const CVMLException& error) {
        g_logger.error("Unable to save settings snapshot: {}", error.what());
        return std::nullopt;
    }
    job.mergeDepths = m_mergeDepths;
    job.ownedKeys = m_ownedKeys;
    return job;
}

bool Config::save()
{
    if (!isLoaded())
        return false;
    waitForSave();
    // Without merge depths the document is written directly. Once saveAsync has set some, direct
    // saves follow the same merge rules until the next load.
    if (m_mergeDepths.empty())
        return m_document->save(m_fileName);
    const auto job = makeJob();
    return job && ConfigPersistence::writeSnapshot(*job);
}

// True means the snapshot was queued, not that it reached the disk; waitForSave gives the result
// of the write.
bool Config::saveAsync(const ConfigPersistence::MergeDepths& mergeDepths, const std::vector<std::string>& ownedKeys)
{
    if (!isLoaded())
        return false;
    m_mergeDepths = mergeDepths;
    m_ownedKeys = ownedKeys;
    // Made before the record is touched, so a failed emit leaves an earlier pending snapshot in
    // place.
    auto job = makeJob();
    if (!job)
        return false;

    if (!m_asyncSave)
        m_asyncSave = std::make_shared<AsyncSave>();
    bool startWriter = false;
    {
        std::lock_guard lock(m_asyncSave->mutex);
        // An older snapshot still waiting is never written.
        m_asyncSave->pendingJob = std::move(*job);
        m_asyncSave->hasPending = true;
        if (!m_asyncSave->running) {
            // Set here, not in the writer, so that waitForSave also waits for a task that is
            // queued but has not started.
            m_asyncSave->running = true;
            startWriter = true;
        }
    }
    // Started after the lock is released: with no dispatcher runWriter runs on this thread and
    // takes the same mutex, which would deadlock.
    if (startWriter) {
        if (g_asyncDispatcher)
            g_asyncDispatcher->detach([record = m_asyncSave] { runWriter(record); });
        else
            runWriter(m_asyncSave);
    }
    return true;
}

// True when no background save was ever queued, otherwise the result of the last snapshot written.
// Snapshots replaced while pending leave no result.
bool Config::waitForSave()
{
    if (!m_asyncSave)
        return true;
    std::unique_lock lock(m_asyncSave->mutex);
    m_asyncSave->condition.wait(lock, [this] { return !m_asyncSave->running; });
    return m_asyncSave->lastResult;
}

void Config::clear()
{
    if (m_document)
        m_document->clear();
}

void Config::setValue(const std::string& key, const std::string& value)
{
    // An empty value deletes the key, so exists is false afterwards and getValue still returns an
    // empty string.
    if (value.empty()) {
        remove(key);
        return;
    }
    if (m_document)
        m_document->addChild(CVMLNode::create(key, rawText(value)));
}

void Config::setList(const std::string& key, const std::vector<std::string>& list)
{
    // Removed before the empty check, so setting an empty list deletes the key.
    remove(key);
    if (list.empty() || !m_document)
        return;
    const auto node = CVMLNode::create(key, true);
    for (const auto& value : list) {
        const auto item = CVMLNode::create();
        item->setValue(rawText(value));
        node->addChild(item);
    }
    m_document->addChild(node);
}

std::string Config::getValue(const std::string& key) const
{
    const auto node = getNode(key);
    return node ? node->value<std::string>() : std::string();
}

std::vector<std::string> Config::getList(const std::string& key) const
{
    std::vector<std::string> list;
    if (const auto node = getNode(key)) {
        for (const auto& child : node->children())
            list.push_back(child->value<std::string>());
    }
    return list;
}

bool Config::exists(const std::string& key) const
{
    return getNode(key) != nullptr;
}

void Config::remove(const std::string& key)
{
    if (const auto node = getNode(key))
        m_document->removeChild(node);
}

// With a null node this only removes the key, since mergeNode ignores null.
void Config::setNode(const std::string& key, const CVMLNodePtr& node)
{
    remove(key);
    mergeNode(key, node);
}

void Config::mergeNode(const std::string& key, const CVMLNodePtr& node)
{
    if (!m_document || !node)
        return;
    // The clone takes the new tag and the unique flag, so the caller's node stays unchanged.
    const auto copy = node->clone();
    copy->setTag(key);
    copy->setUnique(true);
    m_document->addChild(copy);
}

CVMLNodePtr Config::getNode(const std::string& key) const
{
    return m_document ? m_document->get(key) : nullptr;
}

int Config::getNodeSize(const std::string& key) const
{
    const auto node = getNode(key);
    return node ? int(node->children().size()) : 0;
}

// An existing node wins and nothing is saved. Otherwise a clone is stored and the file saved at
// once, its result ignored, and the caller's own node is returned.
CVMLNodePtr Config::getOrCreateNode(const std::string& key, const CVMLNodePtr& node)
{
    if (const auto existing = getNode(key))
        return existing;
    if (!node || !m_document)
        return nullptr;
    remove(key);
    mergeNode(key, node);
    save();
    return node;
}
