#pragma once

#include "platform/ui/tdatamodule.h"

class TDataSource;
class TQuery;
class TTable;

// The data module: the five tables, the report query and their data sources, all working on
// the table files next to the executable.
class TData1 : public TDataModule
{
    Q_OBJECT
public:
    TData1();

    // The component names are pinyin, the table file names the initials of their Chinese names.
    // Each table has a data source named as it with "1" added, except the staff table, which is
    // renyuan1 with its data source renyuan:
    //   renyuan (人员, staff): ryxx.DB (人员信息, staff information)
    //   chucai (出差, business trips): ccjl.DB (出差记录, trip records)
    //   qinjia (请假, leave): qjjl.DB (请假记录, leave records)
    //   jiaban (加班, overtime): jbjl.DB (加班记录, overtime records)
    //   cqjl (出勤记录, attendance records: clock-in and clock-out): cqjl.DB, the same words
    TDataSource *renyuan = nullptr;
    TTable *renyuan1 = nullptr;
    TQuery *Query1 = nullptr;
    TTable *chucai = nullptr;
    TDataSource *chucai1 = nullptr;
    TTable *qinjia = nullptr;
    TDataSource *qinjia1 = nullptr;
    TTable *jiaban = nullptr;
    TDataSource *jiaban1 = nullptr;
    TDataSource *cqjl1 = nullptr;
    TTable *cqjl = nullptr;
    TDataSource *DataSource1 = nullptr;

    // Points every dataset at the tables: databaseLocation() of the executable's folder.
    void DataModuleCreate(QObject *Sender);

    // Logs in to the server the tables are on, before a window shows them: throws, naming the
    // server, when it cannot be reached or the login fails or is cancelled, so that no window
    // opens on tables that cannot be read. The tables share one place; of table files it asks
    // only that their folder is there (a missing file is the window's to report when it opens
    // the table).
    void Connect();

    // Where the tables are for a program in `programFolder`: the connection string of a
    // database server from the environment variable VANTOREL_DATABASE, else from the line
    // `server=` of the section [database] of vantorel.ini in that folder, else the table files
    // of the folder itself. Throws when vantorel.ini is there but cannot be read. A password
    // written into either is left out, and `warning` says so: passwords belong where libpq
    // looks for them (~/.pgpass, PGPASSWORD) or are typed when the server asks.
    static QString databaseLocation(const QString &programFolder, QString *warning = nullptr);

    // The folder of the running executable, with its trailing separator.
    static QString executableFolder();
};

extern TData1 *Data1;
