// The bytes of a file that claims to be one of the tables: the table opens and every record can
// be walked, or the open is refused with an Error. Nothing may crash or hang.
#include "data/tables.h"
#include "fuzz/fuzzsupport.h"
#include "platform/core/error.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs one step of the walk; a refused step (a value that does not fit, say) is an answer too.
template <class F> void step(F &&f)
{
    try {
        f();
    } catch (const Error &e) {
        fuzz::require(!e.message().isEmpty(), "refusal without a message");
    }
}

void readFields(const TTable &table)
{
    for (const TField *field : table.Fields())
        (void)field->DisplayText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const TableDef &def = tables::all()[in.pick(int(tables::all().size()))];
    // A folder of its own: SQLite may leave a journal beside the file.
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(def.fileName));
        fuzz::require(file.open(QIODevice::WriteOnly), "temp file");
        const QByteArray bytes = in.rest();
        fuzz::require(file.write(bytes) == bytes.size(), "temp file");
    }

    TTable table(nullptr);
    tables::declare(table, def, QStringLiteral("Table1"), dir.path());
    try {
        table.Open();
    } catch (const Error &e) {
        fuzz::require(!e.message().isEmpty(), "refusal without a message");
        return 0;
    }
    step([&] { (void)table.RecordCount(); });
    step([&] { table.First(); });
    for (int i = 0; i < 200 && !table.Eof(); ++i) {
        readFields(table);
        step([&] { table.Next(); });
    }
    step([&] { table.Last(); });
    for (int i = 0; i < 3 && !table.Bof(); ++i) {
        readFields(table);
        step([&] { table.Prior(); });
    }
    // A write on a file of unknown shape must succeed or be refused, not damage anything.
    if (table.CanModify()) {
        step([&] {
            table.Append();
            table.Post();
        });
        step([&] { table.Cancel(); });
    }
    table.Close();
    return 0;
}
