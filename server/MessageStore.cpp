/*
 * Stores operator notices and reads those shown now, each call under the database lock.
 */
#include "server/MessageStore.h"

int64_t MessageStore::add(const Message& m) {
  auto guard = m_db.lock();
  m_db.prepare(
          "INSERT INTO messages(title, contents, image, url, image_width, image_height, next, "
          "start_at, end_at, area) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, m.title)
      .bind(2, m.contents)
      .bind(3, m.image)
      .bind(4, m.url)
      .bind(5, m.imageWidth)
      .bind(6, m.imageHeight)
      .bind(7, m.next ? 1 : 0)
      .bind(8, m.startAt)
      .bind(9, m.endAt)
      .bind(10, m.area)
      .run();
  // The new row's seq, read while the lock is still held.
  return m_db.lastInsertId();
}

std::vector<Message> MessageStore::current(const std::string& nowDigits) {
  auto guard = m_db.lock();
  auto st = m_db.prepare(
      "SELECT seq, title, contents, image, url, image_width, image_height, next, start_at, "
      "end_at, area FROM messages WHERE (start_at = '' OR start_at <= ?) "
      "AND (end_at = '' OR end_at >= ?) ORDER BY seq");
  st.bind(1, nowDigits).bind(2, nowDigits);
  std::vector<Message> out;
  while (st.step()) {
    Message m;
    m.seq = st.getInt(0);
    m.title = st.getText(1);
    m.contents = st.getText(2);
    m.image = st.getText(3);
    m.url = st.getText(4);
    m.imageWidth = st.getInt(5);
    m.imageHeight = st.getInt(6);
    m.next = st.getInt(7) != 0;
    m.startAt = st.getText(8);
    m.endAt = st.getText(9);
    m.area = st.getText(10);
    out.push_back(m);
  }
  return out;
}
