// A saved report file as anyone may hand it over: it loads or is refused with an Error, and what
// loads draws and saves again to a file that loads as the same pages.
#include "fuzz/fuzzsupport.h"
#include "platform/core/error.h"
#include "platform/report/pagepainter.h"
#include "platform/report/pagestore.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Fonts need an application; no display is needed.
void ensureApplication()
{
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_pagefile";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

std::unique_ptr<PageStore> loadOrNull(const QString &path)
{
    try {
        return PageStore::load(path);
    } catch (const Error &e) {
        fuzz::require(!e.message().isEmpty(), "refusal without a message");
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    static QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.QRP"));
    const QString out = dir.filePath(QStringLiteral("out.QRP"));
    {
        QFile file(in);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "temp file");
        fuzz::require(file.write(reinterpret_cast<const char *>(data), qint64(size)) ==
                          qint64(size),
                      "temp file");
    }
    const std::unique_ptr<PageStore> store = loadOrNull(in);
    if (!store)
        return 0;

    // A small picture: drawing is what matters, not its resolution.
    QImage image(42, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < store->count() && i < 4; ++i)
        page::paint(painter, store->at(i), store->fonts(), QRectF(image.rect()));
    painter.end();

    store->save(out);
    const std::unique_ptr<PageStore> again = loadOrNull(out);
    fuzz::require(again != nullptr, "a saved report does not load");
    fuzz::require(again->fonts() == store->fonts(), "fonts change on saving");
    fuzz::require(again->count() == store->count(), "pages lost on saving");
    for (int i = 0; i < store->count(); ++i)
        fuzz::require(again->at(i) == store->at(i), "a page changes on saving", QString::number(i));
    return 0;
}
