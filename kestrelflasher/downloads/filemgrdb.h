#pragma once

#include <QString>
#include <map>
#include <memory>
#include <mutex>

#include "downloads/downloaditem.h"
#include "downloads/sqliteconnection.h"

namespace kf {

class CDownloadThread;
class CFileMgr;

// The table downloads: opening with the schema brought up to date, loading, saving one record.
class CFileMgrDB {
public:
    // Raises CDatabaseOpenError when the file cannot be opened.
    explicit CFileMgrDB(const QString& path);

    using ItemMap = std::map<QString, std::unique_ptr<CDownloadItem>>;
    bool LoadAll(ItemMap& items);
    // Updates the row of the record's URL; inserts one only when none exists and insertIfNew.
    void SaveItem(CDownloadItem& item, bool insertIfNew);

private:
    // The row id stored for this URL, or -1.
    qint64 FindRowId(const QString& url);
    CSqliteConnection m_conn;
};

// The downloads the market page asked for, keyed by URL (case-sensitive), mirrored into the
// database, and the download job that runs them. Every operation holds the store's lock, so any
// thread may call it; the records stay owned by the store.
class CFileMgr {
public:
    CFileMgr();  // starts the download job
    ~CFileMgr();

    // Opens the database, loads every download, marks unfinished ones stopped and announces each
    // with 0x50A to registry slot 0 in ascending URL order. Raises CDatabaseOpenError.
    void Open(const QString& databasePath);
    bool IsOpen() const;

    // Descriptor: URL@title@description@version@filetime. A known URL returns its record as it
    // is; a new one is entered and saved, with localPath or, when that file exists or another
    // record has it, "name (2).ext" and so on beside it (the record keeps the path it got).
    CDownloadItem* AddDownload(const QString& descriptor, const QString& localPath);
    CDownloadItem* AddDownload(const CDownloadItem& fields, const QString& localPath);
    CDownloadItem* FindByUrl(const QString& url) const;
    // Starts a stopped download; a running or complete one is left alone.
    void StartDownload(CDownloadItem* item);
    void StartDownloadByUrl(const QString& url);
    // Stops a running download and keeps its partial file; false when it was not running.
    bool StopDownload(CDownloadItem* item);
    // Whether any download is running now.
    bool AnyRunning() const;
    void SaveItem(CDownloadItem* item);

    CDownloadThread& DownloadThread() { return *m_thread; }

private:
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<CFileMgrDB> m_db;
    CFileMgrDB::ItemMap m_items;
    std::unique_ptr<CDownloadThread> m_thread;
};

}  // namespace kf
