#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The live QA round of the portfolio: twenty photos of the QA library handed to the portfolio as
// the gallery's batch menu hands them, the sheet the shell presents, the form resolved, the
// export run to its end; snapshots sheet_portfolio_*.png and the export's facts for the report.
namespace PortfolioQAProbe {
QCoro::Task<QJsonObject> run(QString libraryDir, QString outDir);
}
