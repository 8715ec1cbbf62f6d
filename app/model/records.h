// The records the core's JSON texts decode into. The model and the views work
// only on these, never on the texts.
//
// Lenient records (AppState, RequestItem, QueueItem, QueueState, SongItem)
// leave a missing, null or mistyped field at its default and fail only when
// the value is not an object. Strict records (LibraryInfo, FormatItem,
// OkResult, UpdateState) fail whole on any missing, null or mistyped key.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

struct AppState {
  bool signedIn = false;
  QString user;
  QString name;
  QString base;
  bool dev = false;
  bool connected = false;
  qint64 appStatus = 0;
  QString problem;
  QString problemMessage;
  QString connError;
  qint64 offlineSince = 0;
  bool remembered = false;
  bool indexing = false;
  bool uploading = false;
  qint64 uploadDue = 0;

  static std::optional<AppState> decode(const QJsonValue& v);
};

struct RequestItem {
  qint64 id = 0;
  qint64 time = 0;
  QString guestId;
  QString name;
  QString kind;
  QString file;
  qint64 key = 0;
  QString message;
  QString selfie;
  QString avatar;
  QString artist;
  QString title;
  qint64 len = 0;
  qint64 ftype = 0;
  bool local = false;

  static std::optional<RequestItem> decode(const QJsonValue& v);
  // One line: the song, "Selfie", "Ovalis" (a message of the service) or "Message".
  QString headline() const;
  QString keyText() const;
  bool operator==(const RequestItem&) const = default;
};

struct QueueItem {
  qint64 id = 0;
  QString singer;
  QString guestId;
  QString avatar;
  qint64 requestId = 0;
  QString file;
  qint64 key = 0;
  QString artist;
  QString title;
  qint64 len = 0;
  qint64 ftype = 0;
  QString message;
  qint64 time = 0;
  qint64 pos = 0;  // place in the waiting line from 1; 0 on stage; not decoded

  static std::optional<QueueItem> decode(const QJsonValue& v);
  QString song() const;
  QString keyText() const;
  bool operator==(const QueueItem&) const = default;
};

struct QueueState {
  std::optional<QueueItem> now;
  QList<QueueItem> waiting;

  static std::optional<QueueState> decode(const QJsonValue& v);
};

struct SongItem {
  qint64 id = 0;
  QString artist;
  QString title;
  QString discid;
  QString path;
  QString file;
  qint64 ftype = 0;
  qint64 len = 0;

  static std::optional<SongItem> decode(const QJsonValue& v);
  QString display() const;
  bool operator==(const SongItem&) const = default;
};

struct LibraryInfo {
  qint64 total = 0;
  qint64 readable = 0;
  qint64 unreadable = 0;
  qint64 pending = 0;
  qint64 music = 0;
  qint64 karaoke = 0;
  qint64 video = 0;

  static std::optional<LibraryInfo> decode(const QJsonValue& v);
};

struct FormatItem {
  QString key;
  QString label;
  QString group;
  bool on = false;

  static std::optional<FormatItem> decode(const QJsonValue& v);
};

struct OkResult {
  bool ok = false;
  QString message;

  static std::optional<OkResult> decode(const QJsonValue& v);
  // What an action reports when the core's answer does not decode.
  static OkResult noAnswer();
};

struct UpdateState {
  qint64 current = 0;
  bool ready = false;
  qint64 version = 0;
  QString display;
  QStringList notes;
  QString page;
  QString installer;
  bool checking = false;
  qint64 percent = -1;
  QString error;
  qint64 lastCheck = 0;

  static std::optional<UpdateState> decode(const QJsonValue& v);
};

// A rotation entry taken out, with where it stood, so it can be brought back.
struct QueueUndoEntry {
  QueueItem item;
  qint64 index = 0;
  bool asNow = false;
};

// The song text shared by request headlines and rotation entries: "artist -
// title", the title alone, else the file's last path piece without extension.
QString songText(const QString& artist, const QString& title, const QString& file);
// "key +2", "key -3", or empty for 0.
QString keyTextFor(qint64 key);

// Reading a core text. parse<T> decodes a record; parseList<T> an array of
// records (one element that fails empties the whole list); both give nothing
// for anything that is not valid JSON of the right shape.
std::optional<QJsonValue> parseJson(const QByteArray& text);

template <class T>
std::optional<T> parse(const QByteArray& text) {
  auto v = parseJson(text);
  if (!v) return std::nullopt;
  return T::decode(*v);
}

template <class T>
std::optional<QList<T>> parseList(const QByteArray& text) {
  auto v = parseJson(text);
  if (!v || !v->isArray()) return std::nullopt;
  QList<T> out;
  const QJsonArray a = v->toArray();
  out.reserve(a.size());
  for (const QJsonValue& e : a) {
    auto item = T::decode(e);
    if (!item) return std::nullopt;
    out.append(std::move(*item));
  }
  return out;
}

// A map of texts (the message event): nothing when any value is not a text.
std::optional<QMap<QString, QString>> parseTextMap(const QByteArray& text);

// A payload as a map: flags stay flags, every other number becomes a 64-bit
// integer cut toward zero; texts, arrays, objects and null are kept.
std::optional<QVariantMap> jsonObject(const QByteArray& text);

Q_DECLARE_METATYPE(AppState)
Q_DECLARE_METATYPE(RequestItem)
Q_DECLARE_METATYPE(QueueItem)
Q_DECLARE_METATYPE(QueueState)
Q_DECLARE_METATYPE(SongItem)
Q_DECLARE_METATYPE(LibraryInfo)
Q_DECLARE_METATYPE(FormatItem)
Q_DECLARE_METATYPE(OkResult)
Q_DECLARE_METATYPE(UpdateState)
Q_DECLARE_METATYPE(QueueUndoEntry)
