/*
 * Keeps the download list in a database table and in a map keyed by URL, and drives the download
 * job. CFileMgrDB migrates the table by replaying schema steps, loads every row, and saves an item
 * by URL as either an insert or an update. CFileMgr owns the job, the database and the items under
 * m_lock. Open loads the items and announces each one to the market window. Starting and stopping
 * change an item's state and save it before calling the job outside the lock. The job's validator
 * sink writes each learned validator back to its item and row.
 */
#include "downloads/filemgrdb.h"

#include "downloads/downloaddescriptor.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "downloads/downloadname.h"
#include "downloads/downloadthread.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "platform/windowregistry.h"

namespace kf {
namespace {

// The only migration scheme: a new column is one more statement at the end.
const char* const kSchemaSteps[] = {
    "CREATE TABLE IF NOT EXISTS downloads (id INTEGER PRIMARY KEY AUTOINCREMENT)",
    "ALTER TABLE downloads ADD state INTEGER",
    "ALTER TABLE downloads ADD title TEXT",
    "ALTER TABLE downloads ADD version TEXT",
    "ALTER TABLE downloads ADD description TEXT",
    "ALTER TABLE downloads ADD url TEXT",
    "ALTER TABLE downloads ADD filetime TEXT",
    "ALTER TABLE downloads ADD _data TEXT",
    // The validator of the resource a partial file holds, for If-Range.
    "ALTER TABLE downloads ADD etag TEXT",
    "ALTER TABLE downloads ADD last_modified TEXT",
    "ALTER TABLE downloads ADD total_length INTEGER",
};

// The column order fixes the indices LoadAll reads: 0 is id and 10 is total_length.
const char kSelectAll[] =
    "SELECT id, state, title, version, description, url, filetime, _data, etag, last_modified, "
    "total_length  FROM downloads";
const char kSelectId[] = "SELECT id FROM downloads WHERE url = ?1";
// The insert and the update share ?1 to ?10 in the same column order, so SaveItem binds both
// alike; only the update adds the row id as ?11.
const char kInsert[] =
    "INSERT INTO downloads (state, title, version, description, url, filetime, _data, etag, "
    "last_modified, total_length) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
const char kUpdate[] =
    "UPDATE downloads SET state = ?1, title = ?2, version = ?3, description = ?4, url = ?5, "
    "filetime = ?6, _data = ?7, etag = ?8, last_modified = ?9, total_length = ?10 WHERE id = ?11";

}  // namespace

// Every step runs on every open, so a table made by an older build gains only the columns appended
// after its last step.
CFileMgrDB::CFileMgrDB(const QString& path) : m_conn(path.toUtf8()) {
    for (const char* step : kSchemaSteps) {
        m_conn.Execute(step);  // a column that exists already fails harmlessly
    }
}

// Two rows with the same URL leave only the later one in the map. False means only that the select
// could not be prepared.
bool CFileMgrDB::LoadAll(ItemMap& items) {
    if (!m_conn.Prepare(kSelectAll)) {
        return false;
    }
    while (m_conn.Step()) {
        auto item = std::make_unique<CDownloadItem>();
        item->id = m_conn.ColumnInt(0);
        item->state = m_conn.ColumnInt(1);
        item->title = m_conn.ColumnText(2);
        item->version = m_conn.ColumnText(3);
        item->description = m_conn.ColumnText(4);
        item->url = m_conn.ColumnText(5);
        item->filetime = m_conn.ColumnText(6);
        item->_data = m_conn.ColumnText(7);
        item->validator.etag = m_conn.ColumnText(8);
        item->validator.lastModified = m_conn.ColumnText(9);
        item->validator.totalLength = m_conn.ColumnInt64(10);
        const QString key = item->url;
        items[key] = std::move(item);
    }
    m_conn.Finalize();
    return true;
}

// Returns -1 both when the URL has no row and when preparing, binding or stepping fails.
qint64 CFileMgrDB::FindRowId(const QString& url) {
    qint64 id = -1;
    if (m_conn.Prepare(kSelectId) && m_conn.BindText(1, url) && m_conn.Step()) {
        id = m_conn.ColumnInt(0);
    }
    m_conn.Finalize();
    return id;
}

// With insertIfNew false, an item that has no row is not saved. A new URL saved with true is
// inserted, and the item takes the new row id.
void CFileMgrDB::SaveItem(CDownloadItem& item, bool insertIfNew) {
    // A URL already in the table is always updated, never inserted twice.
    const qint64 rowId = FindRowId(item.url);
    const bool insert = insertIfNew && rowId < 0;
    if (!insert && rowId < 0) {
        return;
    }
    const char* sql = insert ? kInsert : kUpdate;
    Trace(QStringLiteral("Executing SQL: %1\n").arg(QLatin1String(sql)));
    if (!m_conn.Prepare(sql)) {
        return;
    }
    m_conn.BindInt(1, unsigned(item.state));
    const QString texts[] = {
        item.title,    item.version, item.description,    item.url,
        item.filetime, item._data,   item.validator.etag, item.validator.lastModified};
    for (int i = 0; i < 8; ++i) {
        m_conn.BindText(i + 2, texts[i]);
    }
    m_conn.BindInt(10, item.validator.totalLength);
    if (!insert) {
        m_conn.BindInt(11, rowId);
    }
    // A failed write is only traced, and an inserted item then keeps its old id.
    const bool done = m_conn.StepToEnd();
    if (!done) {
        Trace(QStringLiteral("SQL failed: %1\n").arg(m_conn.LastError()));
    } else if (insert) {
        item.id = int(m_conn.LastInsertRowId());
    }
}

// ---------------------------------------------------------------------------------------------

CFileMgr::CFileMgr() : m_thread(std::make_unique<CDownloadThread>()) {
    // Kept at once, so that a resume after a crash still knows what the partial file holds.
    m_thread->SetValidatorSink([this](const QString& url, const CResourceValidator& validator) {
        // This runs on the job owner's thread while the job holds its own lock; that is why
        // starting and stopping call the job only after releasing m_lock. A URL with no item is
        // ignored.
        std::lock_guard guard(m_lock);
        CDownloadItem* item = FindByUrl(url);
        if (item) {
            item->validator = validator;
            if (m_db) {
                m_db->SaveItem(*item, false);
            }
        }
    });
}

CFileMgr::~CFileMgr() {
    // The job goes first: it finishes writing what arrived and sends nothing more.
    m_thread.reset();
    // The sink captures this and uses m_items and m_db, so the job is destroyed before either is
    // cleared.
    std::lock_guard guard(m_lock);
    m_items.clear();
    m_db.reset();
}

void CFileMgr::Open(const QString& databasePath) {
    std::lock_guard guard(m_lock);
    // If the database cannot be opened, m_db is left empty and the exception passes on, so IsOpen
    // reports false and the old items stay.
    try {
        m_db = std::make_unique<CFileMgrDB>(databasePath);
    } catch (...) {
        m_db.reset();
        throw;
    }
    m_items.clear();
    m_db->LoadAll(m_items);
    for (auto& [url, item] : m_items) {
        // A download that was running when the program last ended is stopped now.
        if (item->state != CDownloadItem::stateComplete) {
            item->state = CDownloadItem::stateStopped;
        }
        // The item's address is sent. It stays valid until the next Open or the destructor clears
        // m_items.
        g_windowRegistry.Send(slotMarket, WM_DOWNLOAD_LISTED, 0, PayloadParam(item.get()));
    }
}

bool CFileMgr::IsOpen() const {
    std::lock_guard guard(m_lock);
    return m_db != nullptr;
}

CDownloadItem* CFileMgr::AddDownload(const QString& descriptor, const QString& localPath) {
    return AddDownload(ParseDownloadDescriptor(descriptor), localPath);
}

CDownloadItem* CFileMgr::AddDownload(const CDownloadItem& fields, const QString& localPath) {
    std::lock_guard guard(m_lock);
    // The URL is trimmed before lookup, so " x " finds "x". A known URL returns its item
    // unchanged, and localPath is then not used.
    const QString url = fields.url.trimmed();
    if (CDownloadItem* known = FindByUrl(url)) {
        return known;
    }
    auto item = std::make_unique<CDownloadItem>();
    item->url = url;
    item->title = fields.title;
    item->version = fields.version;
    item->description = fields.description;
    item->filetime = fields.filetime;
    // Another URL naming the same file gets a file of its own, or it would resume into the
    // first one's bytes.
    item->_data = UniqueDownloadPath(localPath, [this](const QString& path) {
        if (QFileInfo::exists(path)) {
            return true;
        }
        return std::any_of(m_items.begin(), m_items.end(),
                           [&path](const auto& entry) { return entry.second->_data == path; });
    });
    CDownloadItem* raw = item.get();
    m_items[url] = std::move(item);
    if (m_db) {
        m_db->SaveItem(*raw, true);
    }
    return raw;
}

CDownloadItem* CFileMgr::FindByUrl(const QString& url) const {
    std::lock_guard guard(m_lock);
    auto it = m_items.find(url);
    return it == m_items.end() ? nullptr : it->second.get();
}

void CFileMgr::StartDownload(CDownloadItem* item) {
    QString url, path;
    CResourceValidator validator;
    {
        std::lock_guard guard(m_lock);
        // Only a stopped item starts; a downloading or complete one is left as it is. The state is
        // saved before the job is asked to begin.
        if (!item || item->state != CDownloadItem::stateStopped) {
            return;
        }
        item->state = CDownloadItem::stateDownloading;
        if (m_db) {
            m_db->SaveItem(*item, false);
        }
        // Copies are taken so that the job can be called after the lock is released.
        url = item->url;
        path = item->_data;
        validator = item->validator;
    }
    // Outside our lock: the download job reports while holding its own lock, and the receiver
    // of those reports takes ours, so holding both here in the other order could deadlock.
    m_thread->BeginDownload(url, path, validator);
}

void CFileMgr::StartDownloadByUrl(const QString& url) {
    StartDownload(FindByUrl(url));
}

bool CFileMgr::StopDownload(CDownloadItem* item) {
    QString url;
    {
        std::lock_guard guard(m_lock);
        // Only a downloading item stops. The result is true even when the job reports that the URL
        // was not running.
        if (!item || item->state != CDownloadItem::stateDownloading) {
            return false;
        }
        item->state = CDownloadItem::stateStopped;
        if (m_db) {
            m_db->SaveItem(*item, false);
        }
        url = item->url;
    }
    // Outside our lock, as for starting.
    m_thread->StopDownload(url);
    return true;
}

bool CFileMgr::AnyRunning() const {
    return m_thread->AnyRunning();
}

void CFileMgr::SaveItem(CDownloadItem* item) {
    std::lock_guard guard(m_lock);
    // A null item or a closed database saves nothing.
    if (item && m_db) {
        m_db->SaveItem(*item, false);
    }
}

}  // namespace kf
