// The live quote yardstick: a plain Qt program that reads the quote simulator's push link as the
// terminal does and repaints the row of each pushed quote, so that bench/live_quote_cpu.sh can
// set the terminal's CPU per quote beside what Qt itself spends on the same stream.
//   live_quote_qt --port PUSH_PORT --keys ID:ROW,ID:ROW,... [--session N] [--count FILE]
// It logs in with the session the request link handed out (the simulator's is fixed), subscribes
// the keys given (the terminal's own subscription, so that the simulator sends both links the
// same quotes), and shows a board of one row per key in 1280 x 1024: a QTcpSocket, a QWidget
// whose row is updated on each quote and painted with QPainter in the board's font. Frames that
// came compressed (the replies to the subscription) are skipped. Every
// tenth of a second it writes the quotes it has received so far into the count file.
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPaintEvent>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/view_font.h"

namespace {

constexpr int kHeadSize = 10;
constexpr int kRowHeight = 18;
constexpr int kWidth = 1280, kHeight = 1024;

uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
double F64(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

struct Row {
  QString code;
  int32_t last = 0, high = 0, low = 0, bid = 0, ask = 0;
  double volume = 0;
  QRect rect;
};

class Board : public QWidget {
 public:
  explicit Board(std::vector<Row>* rows) : rows_(rows), font_(ViewFont("\xCB\xCE\xCC\xE5", 12)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setFont(font_);
    for (const Row& r : *rows_) {
      if (!r.rect.intersects(e->rect())) continue;
      p.fillRect(r.rect, Qt::black);
      const int y = r.rect.top() + 14, x = r.rect.left();
      p.setPen(QColor(255, 255, 0));
      p.drawText(x + 4, y, r.code);
      p.setPen(r.last >= r.low ? QColor(255, 80, 80) : QColor(84, 255, 84));
      const int32_t figures[] = {r.last, r.high, r.low, r.bid, r.ask};
      for (int k = 0; k < 5; ++k) p.drawText(x + 90 + 62 * k, y, QString::number(figures[k] / 100.0, 'f', 2));
      p.setPen(QColor(192, 192, 192));
      p.drawText(x + 410, y, QString::number(r.volume, 'f', 0));
    }
  }

 private:
  std::vector<Row>* rows_;
  QFont font_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int port = 0;
  uint32_t session = 0x5A17;
  QString countFile;
  std::vector<std::pair<uint16_t, uint16_t>> keys;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--session")) session = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0));
    else if (!std::strcmp(argv[i], "--count")) countFile = QString::fromLocal8Bit(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--keys"))
      for (const QString& k : QString::fromLatin1(argv[i + 1]).split(',', Qt::SkipEmptyParts)) {
        const QStringList parts = k.split(':');
        if (parts.size() == 2) keys.emplace_back(parts[0].toUShort(), parts[1].toUShort());
      }
  }
  if (port <= 0 || keys.empty() || keys.size() > 256) {
    std::fprintf(stderr, "usage: live_quote_qt --port PUSH_PORT --keys ID:ROW,... [--session N] [--count FILE]\n");
    return 2;
  }
  // One row per key, in columns as the window's height allows.
  std::vector<Row> rows(keys.size());
  const int perColumn = kHeight / kRowHeight;
  const int columns = static_cast<int>((rows.size() + perColumn - 1) / perColumn);
  const int columnWidth = kWidth / std::max(columns, 1);
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i].rect = QRect(static_cast<int>(i) / perColumn * columnWidth, static_cast<int>(i) % perColumn * kRowHeight,
                         columnWidth, kRowHeight);
  // The rows by market id and code, learned from the first quote of each code in key order.
  QHash<QByteArray, int> byCode;
  size_t unnamed = 0;

  Board board(&rows);
  board.resize(kWidth, kHeight);
  board.setWindowTitle("live_quote_qt");
  board.show();

  long long received = 0;
  QTcpSocket socket;
  QByteArray in;
  const auto send = [&](uint8_t command, const QByteArray& body) {
    QByteArray frame(kHeadSize, 0);
    frame[0] = '&';
    frame[1] = static_cast<char>(command);
    frame[2] = 1;
    const uint16_t length = static_cast<uint16_t>(body.size());
    std::memcpy(frame.data() + 4, &length, 2);
    socket.write(frame + body);
  };
  QObject::connect(&socket, &QTcpSocket::connected, [&] {
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray login(86, 0);
    login[0] = 1;
    std::memcpy(login.data() + 2, &session, 4);
    send('g', login);
    QByteArray subscription(1030, 0);
    for (size_t i = 0; i < keys.size(); ++i) {
      std::memcpy(subscription.data() + 4 * i, &keys[i].first, 2);
      std::memcpy(subscription.data() + 4 * i + 2, &keys[i].second, 2);
    }
    const uint16_t count = static_cast<uint16_t>(keys.size());
    std::memcpy(subscription.data() + 1024, &count, 2);
    send('d', subscription);
  });
  // A quote record: market id, time, high, low, last, then the volume; the code at 42 (46 in the
  // extended records), the first bid and ask after it.
  const auto quote = [&](int type, const uint8_t* b, int size) {
    const bool extended = type == 5 || type == 6;
    const int codeAt = extended ? 46 : 42, levelsAt = extended ? 71 : 67;
    const int levels = type == 2 || type == 6 ? 5 : type == 3 ? 10 : type == 4 ? 3 : 1;
    if (type < 1 || type > 6 || size < levelsAt + 16 * levels) return;
    QByteArray key(reinterpret_cast<const char*>(b), 2);
    key.append(reinterpret_cast<const char*>(b + codeAt), static_cast<int>(strnlen(reinterpret_cast<const char*>(b + codeAt), 20)));
    auto found = byCode.find(key);
    if (found == byCode.end()) {
      if (unnamed == rows.size()) return;
      rows[unnamed].code = QString::fromLatin1(key.mid(2));
      found = byCode.insert(key, static_cast<int>(unnamed++));
    }
    Row& r = rows[static_cast<size_t>(found.value())];
    r.high = I32(b + 6);
    r.low = I32(b + 10);
    r.last = I32(b + 14);
    r.volume = F64(b + (extended ? 22 : 18));
    r.bid = I32(b + levelsAt);
    r.ask = I32(b + levelsAt + 8 * levels);
    board.update(r.rect);
    ++received;
  };
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
    in += socket.readAll();
    int at = 0;
    while (in.size() - at >= kHeadSize) {
      const auto* h = reinterpret_cast<const uint8_t*>(in.constData() + at);
      const int length = U16(h + 4);
      if (in.size() - at < kHeadSize + length) break;
      const uint8_t* body = h + kHeadSize;
      if (!(h[8] & 0x80) && h[1] == 8) {
        for (int p = 0; p + 2 <= length;) {
          const uint16_t head = U16(body + p);
          const int type = head & 0x3F, size = head >> 6;
          if (p + 2 + size > length) break;
          quote(type, body + p + 2, size);
          p += 2 + size;
        }
      }
      at += kHeadSize + length;
    }
    in.remove(0, at);
  });
  QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QApplication::quit);
  QTimer tenth;
  QObject::connect(&tenth, &QTimer::timeout, [&] {
    if (countFile.isEmpty()) return;
    QFile f(countFile + ".new");
    if (f.open(QIODevice::WriteOnly)) {
      f.write(QByteArray::number(received) + "\n");
      f.close();
      QFile::remove(countFile);
      f.rename(countFile);
    }
  });
  tenth.start(100);
  // The link is closed after a minute and a half without a frame from this side.
  QTimer alive;
  QObject::connect(&alive, &QTimer::timeout, [&] { send(1, QByteArray()); });
  alive.start(30000);
  socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  return app.exec();
}
