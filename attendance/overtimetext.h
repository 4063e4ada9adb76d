#pragma once

#include <QStringView>
#include <optional>

namespace attendance {

// The amount of overtime that the free text of an overtime record stands for, in milliseconds:
// a number N (decimals allowed) followed by nothing, "h", "H", "小" or "小时" meaning N hours, or
// by "天" meaning N working days of `dailyMs`; "半天" is half a working day. Blanks around the
// text do not matter. Nothing when the text says anything else.
std::optional<qint64> overtimeMs(QStringView text, qint64 dailyMs);

} // namespace attendance
