#pragma once

#include <QString>
#include <QStringList>

// Names a folder by as many of its last components as it takes to tell it from other folders:
// "/p/相机/2024-10-02 外滩" beside "/p/备份/2024-10-02 外滩" reads "相机/2024-10-02 外滩", and
// beside "/p/相机/2024-10-03" only "2024-10-02 外滩". A folder that ends another folder's path
// reads in full, from "/". Others equal to the folder itself are passed over.
QString distinctFolderLabel(const QString& folder, const QStringList& others);
