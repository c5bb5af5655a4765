#include "downloads/filedigest.h"

#include <openssl/evp.h>

#include <QFile>
#include <algorithm>

namespace kf {

CDownloadDigest::CDownloadDigest(QString path, qint64 prefixLength)
    : m_strPath(std::move(path)), m_nPrefix(prefixLength), m_ctx(EVP_MD_CTX_new()) {
    m_bFailed = !m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1;
}

CDownloadDigest::~CDownloadDigest() {
    EVP_MD_CTX_free(m_ctx);
}

bool CDownloadDigest::Prime() {
    std::lock_guard guard(m_lock);
    return PrimeLocked();
}

bool CDownloadDigest::PrimeLocked() {
    if (m_bPrimed) {
        return !m_bFailed;
    }
    m_bPrimed = true;
    if (m_nPrefix == 0 || m_bFailed) {
        return !m_bFailed;
    }
    QFile file(m_strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_bFailed = true;
        return false;
    }
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    qint64 left = m_nPrefix;
    while (left > 0) {
        const qint64 n = file.read(chunk.data(), std::min<qint64>(left, chunk.size()));
        if (n <= 0) {
            m_bFailed = true;
            return false;
        }
        EVP_DigestUpdate(m_ctx, chunk.constData(), size_t(n));
        left -= n;
    }
    return true;
}

void CDownloadDigest::Add(const QByteArray& bytes) {
    std::lock_guard guard(m_lock);
    if (PrimeLocked()) {
        EVP_DigestUpdate(m_ctx, bytes.constData(), size_t(bytes.size()));
    }
}

void CDownloadDigest::Restart() {
    std::lock_guard guard(m_lock);
    m_nPrefix = 0;
    m_bPrimed = true;
    m_bFailed = !m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1;
}

QByteArray CDownloadDigest::HexResult() {
    std::lock_guard guard(m_lock);
    if (!PrimeLocked()) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_ctx, digest, &size) != 1) {
        return {};
    }
    m_bFailed = true;  // finished: a context is not reused
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

}  // namespace kf
