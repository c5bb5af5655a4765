/*
 * Computes the SHA-256 of a download's file on a worker thread that reads the file back behind the
 * writer. Writers only count appended bytes with Add. The worker wakes, snapshots its position
 * under the lock, then reads and hashes at most one piece with the lock released, marking itself
 * busy so that Ready stays false. Restart bumps a generation counter, so a piece in flight is
 * dropped and the context is re-initialised. HexResult blocks until every counted byte is hashed,
 * and a single WhenReady callback runs on the worker once that holds.
 */
#include "downloads/filedigest.h"

#include <openssl/evp.h>

#include <QFile>
#include <algorithm>

namespace kf {
namespace {

// Small pieces: a stop or a restart waits for one at most.
constexpr qint64 kPiece = 256 * 1024;

// Shared by every digest in the process, so a test hook sees the pieces of all of them.
std::mutex g_hookLock;
std::function<void()> g_pieceHook;

void RunPieceHook() {
    // The hook is copied under the lock and called outside it, so a hook may itself call
    // SetPieceHookForTesting without deadlocking on the non-recursive mutex.
    std::function<void()> hook;
    {
        std::lock_guard guard(g_hookLock);
        hook = g_pieceHook;
    }
    if (hook) {
        hook();
    }
}

}  // namespace

void CDownloadDigest::SetPieceHookForTesting(std::function<void()> hook) {
    std::lock_guard guard(g_hookLock);
    g_pieceHook = std::move(hook);
}

// The kept prefix counts as already written, so the worker hashes it first and the writer never
// waits for it. The thread starts last, after m_bFailed is set.
CDownloadDigest::CDownloadDigest(QString path, qint64 prefixLength)
    : m_strPath(std::move(path)), m_nWritten(prefixLength), m_ctx(EVP_MD_CTX_new()) {
    m_bFailed = !m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1;
    m_thread = std::thread([this] { Run(); });
}

// The context is freed only after the join, because the worker may be updating it outside the
// lock. A pending WhenReady callback does not run.
CDownloadDigest::~CDownloadDigest() {
    {
        std::lock_guard guard(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    EVP_MD_CTX_free(m_ctx);
}

void CDownloadDigest::Add(qint64 size) {
    {
        std::lock_guard guard(m_lock);
        m_nWritten += size;
    }
    m_wake.notify_all();
}

void CDownloadDigest::Restart() {
    {
        std::lock_guard guard(m_lock);
        ++m_nGeneration;
        m_nWritten = 0;
        m_nHashed = 0;
        m_bResetWanted = true;
    }
    m_wake.notify_all();
}

// With 300 KiB written and 256 KiB hashed, this is false; it becomes true once the remaining 44
// KiB piece has been hashed.
bool CDownloadDigest::ReadyLocked() const {
    return !m_bBusy && !m_bResetWanted && (m_bFailed || m_nHashed == m_nWritten);
}

bool CDownloadDigest::Ready() {
    std::lock_guard guard(m_lock);
    return ReadyLocked();
}

// Only one callback is held, and a later call before Ready replaces it.
void CDownloadDigest::WhenReady(std::function<void()> f) {
    {
        std::lock_guard guard(m_lock);
        if (!ReadyLocked()) {
            m_onReady = std::move(f);
            return;
        }
    }
    f();
}

QByteArray CDownloadDigest::HexResult() {
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [this] { return ReadyLocked(); });
    if (m_bFailed) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_ctx, digest, &size) != 1) {
        return {};
    }
    // Further calls return empty until a Restart re-initialises the context.
    m_bFailed = true;  // finished: a context is not reused
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

void CDownloadDigest::Run() {
    QFile file(m_strPath);
    QByteArray piece;
    std::unique_lock lock(m_lock);
    while (true) {
        m_wake.wait(lock, [this] {
            return m_bStop || m_bResetWanted || (!m_bFailed && m_nHashed < m_nWritten);
        });
        if (m_bStop) {
            return;
        }
        const bool reset = m_bResetWanted;
        m_bResetWanted = false;
        const unsigned generation = m_nGeneration;
        const qint64 from = m_nHashed;
        // With 600 KiB written and nothing hashed, the first piece is 256 KiB and the next wake
        // takes the next one.
        const qint64 size = std::min(kPiece, m_nWritten - m_nHashed);
        m_bBusy = true;
        lock.unlock();

        // The context and the file are this thread's while it is busy.
        bool ok = true;
        // After a Restart with nothing written yet, the size is 0 and the pass only re-initialises
        // the context.
        if (reset) {
            ok = EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) == 1;
        }
        qint64 n = 0;
        if (ok && size > 0) {
            RunPieceHook();
            if (piece.size() < kPiece) {
                piece.resize(kPiece);
            }
            ok = (file.isOpen() || file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) &&
                 file.seek(from);
            // Short reads are summed. A read that returns 0 or -1 fails the digest, because the
            // file holds fewer bytes than were counted.
            while (ok && n < size) {
                const qint64 got = file.read(piece.data() + n, size - n);
                ok = got > 0;
                n += std::max<qint64>(got, 0);
            }
            ok = ok && EVP_DigestUpdate(m_ctx, piece.constData(), size_t(n)) == 1;
        }

        lock.lock();
        m_bBusy = false;
        // m_bFailed is left alone here: the newer Restart set m_bResetWanted again, so the next
        // pass re-initialises the context.
        if (generation != m_nGeneration) {
            continue;  // restarted meanwhile: this piece belonged to the old file
        }
        if (reset) {
            m_bFailed = false;
        }
        if (!ok) {
            m_bFailed = true;
        } else {
            m_nHashed += n;
        }
        // The wakeup releases HexResult. The callback runs without the lock, so it may call Ready
        // or HexResult.
        if (ReadyLocked()) {
            std::function<void()> ready = std::move(m_onReady);
            m_onReady = nullptr;
            m_wake.notify_all();
            if (ready) {
                lock.unlock();
                ready();
                lock.lock();
            }
        }
    }
}

}  // namespace kf
