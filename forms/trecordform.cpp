/*
 * Supplies what the record forms share: find shortcuts on the form's grid, named handlers for
 * showing, adding, closing and the close query, and a table reached through the data source the
 * form's "DataSource" reference resolves to. Subclasses only call setFilterFields(); FormShow()
 * turns those fields into the grid's filter choices and then opens the table.
 */
#include "forms/trecordform.h"

#include "platform/core/error.h"
#include "platform/db/tdataset.h"
#include "platform/db/tdatasource.h"
#include "platform/dbui/tdbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/messagebox.h"

#include <QShortcut>

TRecordForm::TRecordForm()
{
    // The grid is looked up each time a key is pressed, because controls may be built after the
    // constructor runs; with no grid the key does nothing. The action runs inside guarded(), and
    // go is copied into the slot so that it outlives this call.
    const auto key = [this](const QKeySequence &sequence,
                            const std::function<void(TDBGrid *)> &go) {
        connect(new QShortcut(sequence, this), &QShortcut::activated, this, [this, go] {
            if (TDBGrid *grid = Grid())
                guarded([&] { go(grid); });
        });
    };
    key(QKeySequence::Find, [](TDBGrid *grid) { grid->openFindBar(); });
    // F3 and Shift+F3 call findAgain() with true and false respectively.
    key(Qt::Key_F3, [](TDBGrid *grid) { grid->findAgain(true); });
    key(Qt::SHIFT | Qt::Key_F3, [](TDBGrid *grid) { grid->findAgain(false); });
    handlers().add(QStringLiteral("FormShow"), this, &TRecordForm::FormShow);
    handlers().add(QStringLiteral("Button1Click"), this, &TRecordForm::Button1Click);
    handlers().add(QStringLiteral("Button2Click"), this, &TRecordForm::Button2Click);
    handlers().add(QStringLiteral("Button3Click"), this, &TRecordForm::Button3Click);
    handlers().add(QStringLiteral("FormCloseQuery"), this, &TRecordForm::FormCloseQuery);
}

TDataSet *TRecordForm::Table() const
{
    TDataSet *table = m_source ? m_source->DataSet() : nullptr;
    // Every handler that goes through Table() fails with an error naming the form, instead of
    // using a null dataset.
    if (!table)
        throw Error(QStringLiteral("%1: the form has no table").arg(objectName()));
    return table;
}

void TRecordForm::resolveReference(const QByteArray &property, QObject *component)
{
    // m_source is a QPointer, so it becomes null if the data source is destroyed, and Table() then
    // throws.
    m_source = TDataSource::fromReference(this, property, component);
}

TDBGrid *TRecordForm::Grid() const
{
    return findChild<TDBGrid *>();
}

void TRecordForm::setFilterFields(const QString &staffField, const QString &dateField)
{
    m_staffField = staffField;
    m_dateField = dateField;
}

void TRecordForm::FormShow(QObject *)
{
    if (TDBGrid *grid = Grid()) {
        // The filter by employee is always offered; the month filter appears only when the
        // subclass gave a date field, which the staff form does not.
        QList<GridFilterChoice> choices{
            {GridFilterChoice::SameValue, m_staffField, QStringLiteral("只显示此员工的记录")}};
        if (!m_dateField.isEmpty())
            choices.append(
                {GridFilterChoice::SameMonth, m_dateField, QStringLiteral("只显示本月")});
        grid->setFilterChoices(choices);
    }
    Table()->Open();
}

void TRecordForm::Button1Click(QObject *)
{
    Table()->Append();
}

void TRecordForm::Button2Click(QObject *)
{
    // Does the same as Button1Click(); the two names exist because the add button is Button1 on
    // one form and Button2 on the others.
    Table()->Append();
}

void TRecordForm::Button3Click(QObject *)
{
    Close();
}

void TRecordForm::FormCloseQuery(QObject *, bool &)
{
    // The question comes whenever a record is pending, changed or not; OK stores it, and a
    // store that fails keeps the form open (the caller shows the error). CanClose stays true.
    // A form without a table has nothing to save, and must not stand in the way of closing.
    TDataSet *table = m_source ? m_source->DataSet() : nullptr;
    // Unlike Table(), a missing table does not throw here.
    if (!table)
        return;
    if (!table->isEditing())
        return;
    // Cancel neither posts nor drops the edit: the record stays pending in the table, which
    // remains open after the form closes.
    if (showMessageBox({QStringLiteral("数据没有保存,需要保存吗?"), QStringLiteral("提示"),
                        MsgButtons::OKCancel, MsgIcon::None}) == mrOk)
        table->Post();
}
