/*
 * Judges an update zip the way a recovery does. InstallPackage opens it with libzip and reads the
 * installer marker, the updater-script and the metadata. It refuses the package on a pre-device
 * mismatch, a failed assert or an abort call. Otherwise it rewrites build props through SetProp
 * and appends the path to the phone's installed list. FailedDeviceAssert and ReadZipEntry are also
 * used by the recovery script runner, and AppendPhoneFile writes through the phone's host path
 * mapping.
 */
#include "packageinstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace standin {

QByteArray ReadZipEntry(zip_t* archive, const char* name) {
    zip_stat_t stat;
    // Entries without a known size, or larger than 1 MiB (1048576 bytes), are refused, so the
    // buffer below never grows past that.
    if (zip_stat(archive, name, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > (1u << 20)) {
        return {};
    }
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file) {
        return {};
    }
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // A short read gives a null array, the same answer as a missing entry.
    return read == zip_int64_t(stat.size) ? bytes : QByteArray();
}

void SetProp(Phone& phone, const QString& name, const QString& value) {
    QFile file(phone.Folder() + QStringLiteral("props"));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Blank lines and any earlier line for this name are dropped, so the name ends up
            // once, as the last line of the file.
            if (!line.isEmpty() && !line.startsWith(name.toUtf8() + '=')) {
                text += line + '\n';
            }
        }
        file.close();
    }
    text += (name + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8();
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text);
    }
}

bool AppendPhoneFile(const Phone& phone, const QString& phonePath, const QByteArray& bytes) {
    const QString host = phone.HostPath(phonePath).value_or(QString());
    // Fails when the phone path maps to no host file (not absolute, or on an unmounted card) or
    // when its folder cannot be made.
    if (host.isEmpty() || !QDir().mkpath(QFileInfo(host).absolutePath())) {
        return false;
    }
    QFile file(host);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

QString FailedDeviceAssert(const Phone& phone, const QString& script) {
    static const QRegularExpression statement(QStringLiteral(R"(\bassert\s*\((.*?)\)\s*;)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comparison(
        QStringLiteral(R"re(getprop\s*\(\s*"([^"]+)"\s*\)\s*==\s*"([^"]*)")re"));
    // Each assert(...) body is judged on its own; the lazy capture ends at the first ')' followed
    // by blanks and ';', and may span lines.
    for (auto s = statement.globalMatch(script); s.hasNext();) {
        const QString body = s.next().captured(1);
        bool any = false;
        bool holds = false;
        for (auto c = comparison.globalMatch(body); c.hasNext();) {
            const QRegularExpressionMatch m = c.next();
            any = true;
            // Comparisons inside one assert count as alternatives, and one match is enough: with
            // getprop("ro.product.device") == "a" || getprop("ro.product.device") == "b", a phone
            // whose device is b passes.
            holds = holds || phone.Prop(m.captured(1)) == m.captured(2);
        }
        // An assert with no getprop comparison in it is skipped, not failed.
        if (any && !holds) {
            return body.simplified();
        }
    }
    return {};
}

PackageInstall InstallPackage(Phone& phone, const QString& hostZip, const QString& phonePath) {
    PackageInstall result;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(hostZip).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        // Status 2 means the file is not a package at all; refusals below use 1.
        result.status = 2;
        result.lines << QStringLiteral("E:Invalid zip file format!");
        return result;
    }
    const bool binary =
        zip_name_locate(archive, "META-INF/com/google/android/update-binary", 0) >= 0;
    const QString script =
        QString::fromUtf8(ReadZipEntry(archive, "META-INF/com/google/android/updater-script"));
    const QByteArray metadata = ReadZipEntry(archive, "META-INF/com/android/metadata");
    const bool payload = zip_name_locate(archive, "payload.bin", 0) >= 0;
    // Everything needed is read before the archive is dropped; zip_discard closes it without
    // writing anything back.
    zip_discard(archive);
    QMap<QString, QString> meta;
    for (const QByteArray& line : metadata.split('\n')) {
        const qsizetype cut = line.indexOf('=');
        // A cut of 0 or -1 skips lines with an empty key or no '='.
        if (cut > 0) {
            meta.insert(QString::fromUtf8(line.left(cut)).trimmed(),
                        QString::fromUtf8(line.mid(cut + 1)).trimmed());
        }
    }
    // An A/B package has no installer: update_engine applies payload.bin.
    const bool ab = payload && meta.value(QStringLiteral("ota-type")) == QLatin1String("AB");
    // Any one of the installer binary, a non-empty script or an A/B payload is enough to go on.
    if (!binary && script.isEmpty() && !ab) {
        result.status = 2;
        result.lines << QStringLiteral(
            "E:Could not find 'META-INF/com/google/android/update-binary' in the zip file.");
        return result;
    }
    const QString device = phone.Prop(QStringLiteral("ro.product.device"));
    const QString preDevice = meta.value(QStringLiteral("pre-device"));
    // pre-device may list several products, separated by commas: "a,b" accepts device b. Without
    // the key, any phone is accepted.
    if (!preDevice.isEmpty() &&
        !preDevice.split(QLatin1Char(','), Qt::SkipEmptyParts).contains(device)) {
        result.status = 1;
        result.lines
            << QStringLiteral("E:Package is for product %1 but expected %2").arg(preDevice, device);
        return result;
    }
    if (const QString failed = FailedDeviceAssert(phone, script); !failed.isEmpty()) {
        result.status = 1;
        result.lines << QStringLiteral("assert failed: %1").arg(failed);
        return result;
    }
    // Every ui_print text is collected before abort is looked for. The abort message therefore
    // comes last, even when the script prints more after its abort.
    static const QRegularExpression uiPrint(QStringLiteral(R"re(ui_print\("([^"]*)"\))re"));
    for (QRegularExpressionMatchIterator it = uiPrint.globalMatch(script); it.hasNext();) {
        result.lines << it.next().captured(1);
    }
    static const QRegularExpression abort(QStringLiteral(R"re(abort\("([^"]*)"\))re"));
    if (const QRegularExpressionMatch m = abort.match(script); m.hasMatch()) {
        result.status = 1;
        result.lines << m.captured(1);
        return result;
    }
    const QList<QPair<QString, QString>> post = {
        {QStringLiteral("post-build-incremental"), QStringLiteral("ro.build.version.incremental")},
        {QStringLiteral("post-timestamp"), QStringLiteral("ro.build.date.utc")},
        {QStringLiteral("post-build"), QStringLiteral("ro.build.fingerprint")},
    };
    // Only the post-* keys present in the metadata overwrite props; the others keep the phone's
    // current values.
    for (const auto& [key, prop] : post) {
        if (meta.contains(key)) {
            SetProp(phone, prop, meta.value(key));
        }
    }
    // The phone path is recorded, not the host zip path.
    QFile record(phone.Folder() + QStringLiteral("installed"));
    if (record.open(QIODevice::Append)) {
        record.write((phonePath + QLatin1Char('\n')).toUtf8());
    }
    return result;
}

}  // namespace standin
