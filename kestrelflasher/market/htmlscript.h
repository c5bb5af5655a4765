#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QWebEnginePage;
class QWidget;

namespace kf {

// Calls global script functions of the document a browser shows now, with string arguments.
// Each argument goes to the page as a JSON string literal and the function name must be a plain
// identifier, so nothing a caller passes can change what the script does. Calls run in the
// order they were made; the page answers asynchronously.
class CHtmlScript : public QObject {
    Q_OBJECT
public:
    // found: the page had the function (and it did not throw); result: its string result.
    using Answer = std::function<void(bool found, const QString& result)>;

    // boxParent: the window the error box belongs to.
    explicit CHtmlScript(QWidget* boxParent = nullptr);
    ~CHtmlScript() override;

    // Binds the page whose document now shows; each binding counts as a new document for the
    // error box. Null: ReportScriptError("NULL pointer") and false.
    bool SetScriptDispatch(QWebEnginePage* page);

    // False at once for a name that is no plain identifier or when no page is bound (both
    // reported); otherwise true, and answer (if given) gets the page's answer later. A page
    // without the function is reported as "function not found".
    bool CallScript(const QString& name, const QStringList& args, Answer answer = {});

    // Stores "Applicaion script error:\n" + text as the last error and shows it in an error
    // box, at most one box per bound document; the box never blocks the caller.
    void ReportScriptError(const QString& text);

    QString LastError() const { return m_strError; }
    // The error box while it is open (tests close it), else null.
    QMessageBox* ErrorBox() const { return m_pBox; }

signals:
    // Every reported error, with or without a box.
    void scriptError(const QString& message);

private:
    QWidget* m_pBoxParent;
    QPointer<QWebEnginePage> m_pPage;
    QString m_strError;
    QPointer<QMessageBox> m_pBox;
    quint64 m_nDocument = 0;     // bindings so far
    quint64 m_nBoxDocument = 0;  // the binding whose error was last shown in a box
};

}  // namespace kf
