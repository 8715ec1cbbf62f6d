// The library: folders, file types, scan, read and upload progress.
#include "model/core_model.h"

void CoreModel::refreshLibrary() {
  if (auto info = parse<LibraryInfo>(take(api_.library()))) setLibrary(*info);
}

void CoreModel::onScan(const QByteArray&) {}

void CoreModel::onRead(const QByteArray&) {}

void CoreModel::onUpload(const QByteArray&) {}
