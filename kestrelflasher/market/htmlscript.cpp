#include "market/htmlscript.h"

#include <QMessageBox>
#include <QVariant>
#include <QWebEnginePage>
#include <limits>

#include "market/scriptcall.h"

namespace kf {
namespace {
constexpr quint64 kNoBox = std::numeric_limits<quint64>::max();
}

CHtmlScript::CHtmlScript(QWidget* boxParent) : m_pBoxParent(boxParent), m_nBoxDocument(kNoBox) {}

CHtmlScript::~CHtmlScript() {
    if (m_pBox) {
        delete m_pBox.data();
    }
}

bool CHtmlScript::SetScriptDispatch(QWebEnginePage* page) {
    if (!page) {
        ReportScriptError(QStringLiteral("NULL pointer"));
        return false;
    }
    m_pPage = page;
    ++m_nDocument;
    return true;
}

bool CHtmlScript::CallScript(const QString& name, const QStringList& args, Answer answer) {
    const QString script = BuildScriptCall(name, args);
    if (script.isEmpty()) {
        ReportScriptError(QStringLiteral("invalid function name: ") + name);
        return false;
    }
    if (!m_pPage) {
        return false;
    }
    const quint64 document = m_nDocument;
    m_pPage->runJavaScript(script, [self = QPointer<CHtmlScript>(this), document,
                                    answer = std::move(answer)](const QVariant& value) {
        const QVariantList reply = value.toList();
        // No answer at all: the document went away before the call ran.
        const int status = reply.size() == 2 ? reply[0].toInt() : -1;
        if (status == scriptCallNoFunction && self && document == self->m_nDocument) {
            self->ReportScriptError(QStringLiteral("function not found"));
        }
        if (answer) {
            answer(status == scriptCallDone,
                   status == scriptCallDone ? reply[1].toString() : QString());
        }
    });
    return true;
}

void CHtmlScript::ReportScriptError(const QString& text) {
    m_strError = QStringLiteral("Applicaion script error:\n") + text;
    emit scriptError(m_strError);
    // A page that lacks a function would otherwise raise a box for every report it is sent.
    if (m_nBoxDocument != kNoBox && m_nBoxDocument >= m_nDocument) {
        return;
    }
    m_nBoxDocument = m_nDocument;
    if (m_pBox) {
        m_pBox->setText(m_strError);
        return;
    }
    m_pBox = new QMessageBox(QMessageBox::Critical, QStringLiteral("KestrelFlasher"), m_strError,
                             QMessageBox::Ok, m_pBoxParent);
    m_pBox->setAttribute(Qt::WA_DeleteOnClose);
    // Not exec(): the market keeps running (downloads report every half second) while it shows.
    m_pBox->open();
}

}  // namespace kf
