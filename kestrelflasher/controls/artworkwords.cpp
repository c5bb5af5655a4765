/*
 * Lists the Chinese words drawn in the artwork, exactly as they stand in the SVG text nodes, so
 * that they can be checked against the artwork and picked up by translation tools under the
 * "Artwork" context.
 */
#include "controls/artworkwords.h"

#include <QCoreApplication>

namespace kf {

QStringList ArtworkWords() {
    // Kept in step with scripts/make-artwork.py: a test finds any word of the artwork that is
    // missing here.
    static const char* const kWords[] = {
        QT_TRANSLATE_NOOP("Artwork", "ROM市场"),
        QT_TRANSLATE_NOOP("Artwork", "一键刷机"),
        QT_TRANSLATE_NOOP("Artwork", "保存"),
        QT_TRANSLATE_NOOP("Artwork", "准备备份"),
        QT_TRANSLATE_NOOP("Artwork", "刷机完成"),
        QT_TRANSLATE_NOOP("Artwork", "刷机选项"),
        QT_TRANSLATE_NOOP("Artwork", "备份名称"),
        QT_TRANSLATE_NOOP("Artwork", "备份完成"),
        QT_TRANSLATE_NOOP("Artwork", "复制"),
        QT_TRANSLATE_NOOP("Artwork", "大小"),
        QT_TRANSLATE_NOOP("Artwork", "安卓手机刷机助手"),
        QT_TRANSLATE_NOOP("Artwork", "并在手机的“开发者选项”中打开USB调试。"),
        QT_TRANSLATE_NOOP("Artwork", "我的手机"),
        QT_TRANSLATE_NOOP("Artwork", "未检测到手机"),
        QT_TRANSLATE_NOOP("Artwork", "正在刷机"),
        QT_TRANSLATE_NOOP("Artwork", "正在备份"),
        QT_TRANSLATE_NOOP("Artwork", "正在还原"),
        QT_TRANSLATE_NOOP("Artwork", "系统备份"),
        QT_TRANSLATE_NOOP("Artwork", "系统还原"),
        QT_TRANSLATE_NOOP("Artwork", "设备信息"),
        QT_TRANSLATE_NOOP("Artwork", "请用USB数据线将手机连接到电脑，"),
        QT_TRANSLATE_NOOP("Artwork", "还原完成"),
        QT_TRANSLATE_NOOP("Artwork", "连接后将自动识别手机"),
        QT_TRANSLATE_NOOP("Artwork", "选择ROM"),
        QT_TRANSLATE_NOOP("Artwork", "选择备份"),
        QT_TRANSLATE_NOOP("Artwork", "预览"),
    };
    // QT_TRANSLATE_NOOP only marks each literal for extraction and yields it unchanged, so the
    // list holds the untranslated source words that TranslateArtworkTexts uses as lookup keys;
    // fromUtf8 requires this source to keep them in UTF-8.
    QStringList words;
    for (const char* word : kWords) {
        words << QString::fromUtf8(word);
    }
    return words;
}

}  // namespace kf
