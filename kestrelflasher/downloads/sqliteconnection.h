#pragma once

#include <QString>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace kf {

// Raised when a database file cannot be opened or is not a database.
class CDatabaseOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection and its one current statement. Values reach statements only as bound
// parameters.
class CSqliteConnection {
public:
    // Opens (creating when missing) the file; raises CDatabaseOpenError when it cannot.
    explicit CSqliteConnection(const QByteArray& utf8Path);
    ~CSqliteConnection();  // vacuums and closes
    CSqliteConnection(const CSqliteConnection&) = delete;
    CSqliteConnection& operator=(const CSqliteConnection&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    bool Execute(const char* sql);
    bool Prepare(const char* sql);
    bool BindInt(int index, qint64 value);
    bool BindText(int index, const QString& value);
    // True on a row; anything else finalizes the statement.
    bool Step();
    // Runs the prepared statement to its end; true when it completed.
    bool StepToEnd();
    void Finalize();
    int ColumnInt(int column) const;
    qint64 ColumnInt64(int column) const;
    // Decoded from UTF-8; a NULL column gives an empty string.
    QString ColumnText(int column) const;
    qint64 LastInsertRowId() const;
    QString LastError() const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace kf
