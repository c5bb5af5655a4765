/*
 * Wraps one SQLite handle and one current statement. The constructor opens the file and proves it
 * is a database with a probe query before keeping the handle. Prepare replaces any earlier
 * statement. Step or StepToEnd runs it and finalizes it when it ends; the column readers then give
 * 0 or an empty string.
 */
#include "downloads/sqliteconnection.h"

#include <sqlite3.h>

#include <QStringDecoder>

namespace kf {

CSqliteConnection::CSqliteConnection(const QByteArray& utf8Path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(utf8Path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_close on a null handle does nothing, so both failure cases share the close.
        const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw CDatabaseOpenError("cannot open " + utf8Path.toStdString() + ": " + why);
    }
    // Another instance (the command-line tool) may hold the file for a moment.
    sqlite3_busy_timeout(db, 5000);
    // Opening is lazy: a file that is no database only shows on the first read.
    char* error = nullptr;
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &error) !=
        SQLITE_OK) {
        const std::string why = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        sqlite3_close(db);
        throw CDatabaseOpenError("cannot read " + utf8Path.toStdString() + ": " + why);
    }
    m_db = db;
    // On an existing file a new page size takes effect only at a VACUUM, such as the destructor's.
    Execute("PRAGMA page_size = 1024");
    Execute("PRAGMA default_cache_size = 256");
}

CSqliteConnection::~CSqliteConnection() {
    // The pending statement goes first: VACUUM fails while a statement is still running.
    Finalize();
    if (m_db) {
        Execute("VACUUM");
        sqlite3_close(m_db);
    }
}

bool CSqliteConnection::Execute(const char* sql) {
    if (!m_db) {
        return false;
    }
    char* error = nullptr;
    // The message is freed here; LastError reads the reason from the handle until the next call.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool CSqliteConnection::Prepare(const char* sql) {
    if (!m_db) {
        return false;
    }
    Finalize();
    // SQL that is empty or only a comment prepares to a null statement, which this reports as
    // false.
    return sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) == SQLITE_OK && m_stmt;
}

bool CSqliteConnection::BindInt(int index, qint64 value) {
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool CSqliteConnection::BindText(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is destroyed on
    // return; indexes start at 1.
    return m_stmt && sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
}

bool CSqliteConnection::Step() {
    if (!m_stmt) {
        return false;
    }
    if (sqlite3_step(m_stmt) == SQLITE_ROW) {
        return true;
    }
    // SQLITE_DONE and an error both end here, so a false from Step does not tell them apart.
    Finalize();
    return false;
}

bool CSqliteConnection::StepToEnd() {
    if (!m_stmt) {
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    Finalize();
    // rc holds the step that ended the loop, which was checked before finalizing.
    return rc == SQLITE_DONE;
}

void CSqliteConnection::Finalize() {
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

int CSqliteConnection::ColumnInt(int column) const {
    return m_stmt ? sqlite3_column_int(m_stmt, column) : 0;
}

qint64 CSqliteConnection::ColumnInt64(int column) const {
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

QString CSqliteConnection::ColumnText(int column) const {
    if (!m_stmt) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text) {
        return {};
    }
    // The length is read after sqlite3_column_text, so it counts the UTF-8 bytes of that text.
    const QByteArray bytes(text, sqlite3_column_bytes(m_stmt, column));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    // Text written by something else in a legacy encoding still comes back byte for byte.
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

qint64 CSqliteConnection::LastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

QString CSqliteConnection::LastError() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

}  // namespace kf
