/*
 * Turns the core's JSON texts into value records and builds the short lines shown for songs and
 * keys. parseJson checks a text and gives its value to a record's decode. The flat records copy
 * the object into a local and read it key by key through Lenient, which lets defaults stand, or
 * Strict, which notes misses in ok for one test at the end. QueueState is put together from
 * decoded QueueItems. A failure comes back as an empty optional, without a reason.
 */
#include "model/records.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// A JSON number without fraction that fits 64 bits.
std::optional<qint64> integerValue(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  // toInteger hands back its argument when the value is no exact 64-bit integer, so two calls with
  // different fallbacks tell a real result from a fallback. 7 gives 7 twice, 2.5 gives the minimum
  // and then the maximum, and a stored minimum gives the minimum both times.
  const qint64 low = v.toInteger(std::numeric_limits<qint64>::min());
  const qint64 high = v.toInteger(std::numeric_limits<qint64>::max());
  if (low != high) return std::nullopt;  // a fraction, or out of range
  return low;
}

// Every key optional: a missing, null or mistyped value keeps the default.
struct Lenient {
  // Only a reference: the object must outlive the reader, so a decode that uses one keeps its own
  // local o.
  const QJsonObject& o;
  void text(QString& field, const char* key) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) field = v.toString();
  }
  void flag(bool& field, const char* key) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool()) field = v.toBool();
  }
  void integer(qint64& field, const char* key) const {
    if (auto i = integerValue(o.value(QLatin1String(key)))) field = *i;
  }
};

// Every key required with exactly its type; the first miss fails the record.
struct Strict {
  const QJsonObject& o;
  // Once false it stays false. Later keys are still read, so the caller has to test it before
  // handing the record out.
  bool ok = true;
  void text(QString& field, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) field = v.toString();
    else ok = false;
  }
  void flag(bool& field, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool()) field = v.toBool();
    else ok = false;
  }
  void integer(qint64& field, const char* key) {
    if (auto i = integerValue(o.value(QLatin1String(key)))) field = *i;
    else ok = false;
  }
  void texts(QStringList& field, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray()) {
      ok = false;
      return;
    }
    // Collected apart so that field changes only when each element is a text; an empty array
    // passes and gives an empty list.
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
      if (!e.isString()) {
        ok = false;
        return;
      }
      out.append(e.toString());
    }
    field = out;
  }
};

// Everything from the last "." on, unless the name starts with its only dot.
QString withoutExtension(const QString& name) {
  // lastIndexOf gives -1 without a dot and 0 for a leading one, and both keep the name whole:
  // "one.two.mp3" becomes "one.two", ".hidden" stays.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

}  // namespace

QString songText(const QString& artist, const QString& title, const QString& file) {
  if (!artist.isEmpty()) return artist + QStringLiteral(" - ") + title;
  if (!title.isEmpty()) return title;
  if (file.isEmpty()) return QString();
  // Both slash kinds separate, so a Windows path is cut on Linux too: "D:\songs\one.mp3" ends as
  // "one". Static, so the pattern is built once.
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  const QStringList pieces = file.split(separators, Qt::SkipEmptyParts);
  // A file made up only of separators leaves no pieces; using the text itself keeps last() off an
  // empty list.
  return withoutExtension(pieces.isEmpty() ? file : pieces.last());
}

QString keyTextFor(qint64 key) {
  if (key == 0) return QString();
  if (key > 0) return QStringLiteral("key +") + QString::number(key);
  return QStringLiteral("key ") + QString::number(key);
}

std::optional<AppState> AppState::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const Lenient r{o};
  AppState s;
  r.flag(s.signedIn, "signed_in");
  r.text(s.user, "user");
  r.text(s.name, "name");
  r.text(s.base, "base");
  r.flag(s.dev, "dev");
  r.flag(s.connected, "connected");
  r.integer(s.appStatus, "app_status");
  r.text(s.problem, "problem");
  r.text(s.problemMessage, "problem_message");
  r.text(s.connError, "conn_error");
  r.integer(s.offlineSince, "offline_since");
  r.flag(s.remembered, "remembered");
  r.flag(s.indexing, "indexing");
  r.flag(s.uploading, "uploading");
  r.integer(s.uploadDue, "upload_due");
  return s;
}

std::optional<RequestItem> RequestItem::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const Lenient r{o};
  RequestItem i;
  r.integer(i.id, "id");
  r.integer(i.time, "time");
  r.text(i.guestId, "guest_id");
  r.text(i.name, "name");
  r.text(i.kind, "kind");
  r.text(i.file, "file");
  r.integer(i.key, "key");
  r.text(i.message, "message");
  r.text(i.selfie, "selfie");
  r.text(i.avatar, "avatar");
  r.text(i.artist, "artist");
  r.text(i.title, "title");
  r.integer(i.len, "len");
  r.integer(i.ftype, "ftype");
  r.flag(i.local, "local");
  return i;
}

// kind is compared exactly, case included, and any other value falls through to "Message". A song
// without artist, title and file gives an empty line.
QString RequestItem::headline() const {
  if (kind == QLatin1String("song")) return songText(artist, title, file);
  if (kind == QLatin1String("selfie")) return QStringLiteral("Selfie");
  if (kind == QLatin1String("server")) return QStringLiteral("Ovalis");
  return QStringLiteral("Message");
}

QString RequestItem::keyText() const { return keyTextFor(key); }

std::optional<QueueItem> QueueItem::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const Lenient r{o};
  QueueItem i;
  r.integer(i.id, "id");
  r.text(i.singer, "singer");
  r.text(i.guestId, "guest_id");
  r.text(i.avatar, "avatar");
  r.integer(i.requestId, "request_id");
  r.text(i.file, "file");
  r.integer(i.key, "key");
  r.text(i.artist, "artist");
  r.text(i.title, "title");
  r.integer(i.len, "len");
  r.integer(i.ftype, "ftype");
  r.text(i.message, "message");
  r.integer(i.time, "time");
  return i;
}

QString QueueItem::song() const { return songText(artist, title, file); }

QString QueueItem::keyText() const { return keyTextFor(key); }

std::optional<QueueState> QueueState::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  QueueState q;
  // A missing or null now does not fail the state: the optional stays empty. An empty object does
  // fill it, with a QueueItem of defaults.
  if (auto now = QueueItem::decode(o.value(QLatin1String("now")))) q.now = *now;
  const QJsonValue waiting = o.value(QLatin1String("waiting"));
  if (waiting.isArray()) {
    QList<QueueItem> line;
    bool whole = true;
    for (const QJsonValue& e : waiting.toArray()) {
      auto item = QueueItem::decode(e);
      if (!item) {
        whole = false;  // one bad element empties the whole line
        break;
      }
      // Counted before the append, so the first entry gets 1 and the third 3. The place comes from
      // the array order, not from a key in the text.
      item->pos = line.size() + 1;
      line.append(*item);
    }
    if (whole) q.waiting = line;
  }
  return q;
}

std::optional<SongItem> SongItem::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const Lenient r{o};
  SongItem s;
  r.integer(s.id, "id");
  r.text(s.artist, "artist");
  r.text(s.title, "title");
  r.text(s.discid, "discid");
  r.text(s.path, "path");
  r.text(s.file, "file");
  r.integer(s.ftype, "ftype");
  r.integer(s.len, "len");
  return s;
}

QString SongItem::display() const {
  if (!artist.isEmpty()) return artist + QStringLiteral(" - ") + title;
  if (!title.isEmpty()) return title;
  return withoutExtension(file);
}

std::optional<LibraryInfo> LibraryInfo::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  // Not const, unlike the Lenient readers: each miss writes to ok. No count is checked against
  // another, so total need not match the rest.
  Strict r{o};
  LibraryInfo l;
  r.integer(l.total, "total");
  r.integer(l.readable, "readable");
  r.integer(l.unreadable, "unreadable");
  r.integer(l.pending, "pending");
  r.integer(l.music, "music");
  r.integer(l.karaoke, "karaoke");
  r.integer(l.video, "video");
  if (!r.ok) return std::nullopt;
  return l;
}

std::optional<FormatItem> FormatItem::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  Strict r{o};
  FormatItem f;
  r.text(f.key, "key");
  r.text(f.label, "label");
  r.text(f.group, "group");
  r.flag(f.on, "on");
  if (!r.ok) return std::nullopt;
  return f;
}

std::optional<OkResult> OkResult::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  Strict r{o};
  OkResult k;
  r.flag(k.ok, "ok");
  r.text(k.message, "message");
  if (!r.ok) return std::nullopt;
  return k;
}

OkResult OkResult::noAnswer() { return OkResult{false, QStringLiteral("No answer from the core")}; }

std::optional<UpdateState> UpdateState::decode(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  Strict r{o};
  UpdateState u;
  r.integer(u.current, "current");
  r.flag(u.ready, "ready");
  r.integer(u.version, "version");
  r.text(u.display, "display");
  r.texts(u.notes, "notes");
  r.text(u.page, "page");
  r.text(u.installer, "installer");
  r.flag(u.checking, "checking");
  r.integer(u.percent, "percent");
  r.text(u.error, "error");
  r.integer(u.lastCheck, "last_check");
  if (!r.ok) return std::nullopt;
  return u;
}

// A parse error and a bare top-level value both give nothing, so callers cannot tell them apart.
std::optional<QJsonValue> parseJson(const QByteArray& text) {
  if (text.isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (doc.isObject()) return QJsonValue(doc.object());
  if (doc.isArray()) return QJsonValue(doc.array());
  return std::nullopt;
}

std::optional<QMap<QString, QString>> parseTextMap(const QByteArray& text) {
  auto v = parseJson(text);
  if (!v || !v->isObject()) return std::nullopt;
  QMap<QString, QString> out;
  const QJsonObject o = v->toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    // One value of another type drops the whole map, even the texts already copied; an empty
    // object gives an empty map, not nothing.
    if (!it.value().isString()) return std::nullopt;
    out.insert(it.key(), it.value().toString());
  }
  return out;
}

std::optional<QVariantMap> jsonObject(const QByteArray& text) {
  auto v = parseJson(text);
  if (!v || !v->isObject()) return std::nullopt;
  QVariantMap out;
  const QJsonObject o = v->toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    const QJsonValue value = it.value();
    if (value.isBool()) {
      out.insert(it.key(), value.toBool());
    } else if (value.isDouble()) {
      // Whole numbers as stored; others cut toward zero, held to 64 bits.
      qint64 n;
      if (auto exact = integerValue(value)) {
        n = *exact;
      } else {
        const double d = std::trunc(value.toDouble());
        // Casting a double outside the 64-bit range is undefined, so the ends are cut off first.
        // 2^63 is the first double above the range, hence >= below: 1e300 becomes the maximum,
        // while -2.7 is simply cut to -2.
        if (!(d > -9223372036854775808.0)) n = std::numeric_limits<qint64>::min();
        else if (d >= 9223372036854775808.0) n = std::numeric_limits<qint64>::max();
        else n = static_cast<qint64>(d);
      }
      out.insert(it.key(), n);
    } else {
      // Only top-level numbers are made whole: a 2.5 inside a nested array or object goes through
      // toVariant and stays 2.5.
      out.insert(it.key(), value.toVariant());
    }
  }
  return out;
}
