#pragma once

#include "platform/report/displaylist.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QFile;
class QTemporaryFile;

// The finished pages of one report, in order, with the font table their texts refer to.
// Pages live encoded in a scratch file, not in memory: a report of hundreds of thousands of
// pages costs eight bytes of index per page, however long. The last pages read are kept
// decoded, so paging back and forth reads nothing twice.
class PageStore
{
public:
    // Throws an Error when no scratch file can be made in the temporary folder.
    explicit PageStore(QList<page::FontSpec> fonts);
    ~PageStore();
    PageStore(const PageStore &) = delete;
    PageStore &operator=(const PageStore &) = delete;

    const QList<page::FontSpec> &fonts() const { return m_fonts; }
    int count() const { return int(m_offsets.size()) - 1; }

    // Throws an Error when the scratch file cannot be written (a full disk).
    void append(const page::Page &p);
    // Page `index` from 0; throws an Error when the scratch file cannot be read back.
    page::Page at(int index) const;

    // Writes every page to `fileName` in the saved-report format. The file is written beside
    // its final name and renamed at the end, so a failed save leaves any earlier file as it
    // was and never half a file. Throws an Error naming the file and the reason.
    void save(const QString &fileName) const;

    // Reads a saved report whole, checking every page, into a store of its own. A missing file
    // gives "File does not exist"; a file that is not a saved report, or a damaged, truncated
    // or deceptive one, gives an Error saying so. Memory stays bounded by one page whatever
    // the file claims.
    static std::unique_ptr<PageStore> load(const QString &fileName);

private:
    void appendEncoded(const QByteArray &bytes);
    QByteArray encodedAt(int index) const;

    QList<page::FontSpec> m_fonts;
    std::unique_ptr<QTemporaryFile> m_scratch;
    std::vector<qint64> m_offsets{0}; // page i spans [m_offsets[i], m_offsets[i + 1])
    mutable QList<std::pair<int, page::Page>> m_recent; // most recent first
};
