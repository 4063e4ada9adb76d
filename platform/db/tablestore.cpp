#include "platform/db/tablestore.h"

#include "platform/db/tablefilestore.h"

std::unique_ptr<TableStore> openTableStore(const QString &location, const QString &tableName)
{
    return std::make_unique<TableFileStore>(location, tableName);
}
