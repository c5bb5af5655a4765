#pragma once

#include <QObject>

namespace kf {

// The program's one document. It carries no data: everything shown comes from the phone, the
// downloads store and the market server.
class CKestrelFlasherDoc : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

}  // namespace kf
