#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <mutex>
#include <vector>

#include "downloads/downloaditem.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"

namespace kftest {

// Stands in for the market page in registry slot 0 and records what it is told.
class MarketStub : public QObject {
public:
    struct Message {
        unsigned message;
        QString text;  // the URL or progress text; for 0x50A the record's URL
        int state;     // 0x50A only
        bool onOwnerThread;
    };

    MarketStub() { kf::g_windowRegistry.Set(kf::slotMarket, this); }
    ~MarketStub() override { kf::g_windowRegistry.Clear(kf::slotMarket, this); }

    bool event(QEvent* e) override {
        if (!kf::AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        auto* m = static_cast<kf::AppMessageEvent*>(e);
        Message seen{m->message, {}, -1, QThread::currentThread() == thread()};
        if (m->message == kf::WM_DOWNLOAD_LISTED) {
            const auto* item = reinterpret_cast<const kf::CDownloadItem*>(m->lParam);
            seen.text = item->url;
            seen.state = item->state;
        } else {
            seen.text = *reinterpret_cast<const QString*>(m->lParam);
        }
        messages.push_back(seen);
        return true;
    }

    // The 0x50B or 0x50C for this URL, or 0 while none came.
    unsigned Outcome(const QString& url) const {
        for (const Message& m : messages) {
            if ((m.message == kf::WM_DOWNLOAD_FAILED || m.message == kf::WM_DOWNLOAD_COMPLETED) &&
                m.text == url) {
                return m.message;
            }
        }
        return 0;
    }
    std::vector<QStringList> Progress(const QString& url) const {
        std::vector<QStringList> out;
        for (const Message& m : messages) {
            if (m.message == kf::WM_DOWNLOAD_PROGRESS && m.text.startsWith(url + '@')) {
                out.push_back(m.text.mid(url.size() + 1).split('@'));
            }
        }
        return out;
    }

    std::vector<Message> messages;
};

}  // namespace kftest
