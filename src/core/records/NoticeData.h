/*
 * A plain value record for one notice. Every field is set and read on its own, and set() copies
 * all of them by member-wise assignment. The record does no checking or conversion. Fields that a
 * notice leaves unset keep their defaults: empty texts, zero numbers and false flags.
 */
#pragma once
#include <cstdint>
#include <string>

#include "records/TextArg.h"

// One notice of the service: a message, or a warning about the space used.
class NoticeData {
 public:
  // Self-assignment is harmless here, because every member is a string, char, bool or number.
  void set(const NoticeData& other) { *this = other; }

  void setNoticeId(TextArg value) { noticeId_.assign(value.view()); }
  // Getters return references into this record. They stay valid until the field is set again or
  // the record is destroyed.
  const std::string& getNoticeId() const { return noticeId_; }
  // '1' usage warning, '2' message.
  void setNoticeType(char value) { noticeType_ = value; }
  char getNoticeType() const { return noticeType_; }
  void setNoticeRead(bool value) { noticeRead_ = value; }
  bool getNoticeRead() const { return noticeRead_; }
  void setPlanName(TextArg value) { planName_.assign(value.view()); }
  const std::string& getPlanName() const { return planName_; }
  void setPlanChangeUrl(TextArg value) { planChangeUrl_.assign(value.view()); }
  const std::string& getPlanChangeUrl() const { return planChangeUrl_; }
  // Capacities and free space are kept as the texts given. Nothing here parses them or checks them
  // against the rates.
  void setCapacity(TextArg value) { capacity_.assign(value.view()); }
  const std::string& getCapacity() const { return capacity_; }
  void setUsedCapacity(TextArg value) { usedCapacity_.assign(value.view()); }
  const std::string& getUsedCapacity() const { return usedCapacity_; }
  void setFreeSpace(TextArg value) { freeSpace_.assign(value.view()); }
  const std::string& getFreeSpace() const { return freeSpace_; }
  // Rates are stored as given, with no range check, so a reader cannot assume 0..1 or 0..100.
  void setUsedRate(double value) { usedRate_ = value; }
  double getUsedRate() const { return usedRate_; }
  // The threshold is not compared with any rate here; that test, if any, belongs to the caller.
  void setThreshold(std::int32_t value) { threshold_ = value; }
  std::int32_t getThreshold() const { return threshold_; }
  // The my/other pair is independent of the totals above, and nothing keeps their sum equal to
  // usedCapacity.
  void setMyUsedCapacity(TextArg value) { myUsedCapacity_.assign(value.view()); }
  const std::string& getMyUsedCapacity() const { return myUsedCapacity_; }
  void setMyUsedRate(double value) { myUsedRate_ = value; }
  double getMyUsedRate() const { return myUsedRate_; }
  void setOtherUsedCapacity(TextArg value) { otherUsedCapacity_.assign(value.view()); }
  const std::string& getOtherUsedCapacity() const { return otherUsedCapacity_; }
  void setOtherUsedRate(double value) { otherUsedRate_ = value; }
  double getOtherUsedRate() const { return otherUsedRate_; }
  void setMessageId(TextArg value) { messageId_.assign(value.view()); }
  const std::string& getMessageId() const { return messageId_; }
  void setTitle(TextArg value) { title_.assign(value.view()); }
  const std::string& getTitle() const { return title_; }
  void setContents(TextArg value) { contents_.assign(value.view()); }
  const std::string& getContents() const { return contents_; }
  void setImage(TextArg value) { image_.assign(value.view()); }
  const std::string& getImage() const { return image_; }
  void setUrl(TextArg value) { url_.assign(value.view()); }
  const std::string& getUrl() const { return url_; }
  // The image size is signed and unchecked, so a zero or negative value is stored as it is.
  void setImageWidth(std::int32_t value) { imageWidth_ = value; }  // pixels
  std::int32_t getImageWidth() const { return imageWidth_; }
  void setImageHeight(std::int32_t value) { imageHeight_ = value; }  // pixels
  std::int32_t getImageHeight() const { return imageHeight_; }
  // Only a stored flag; the record holds no link to any other notice.
  void setNext(bool value) { next_ = value; }
  bool getNext() const { return next_; }
  // Start and end texts are not compared, so an end before the start is accepted.
  void setStartDateTime(TextArg value) { startDateTime_.assign(value.view()); }
  const std::string& getStartDateTime() const { return startDateTime_; }
  void setEndDateTime(TextArg value) { endDateTime_.assign(value.view()); }
  const std::string& getEndDateTime() const { return endDateTime_; }
  void setArea(TextArg value) { area_.assign(value.view()); }
  const std::string& getArea() const { return area_; }

 private:
  std::string noticeId_;
  // It is 0 until set, which matches neither documented type value.
  char noticeType_ = 0;
  bool noticeRead_ = false;
  std::string planName_;
  std::string planChangeUrl_;
  std::string capacity_;
  std::string usedCapacity_;
  std::string freeSpace_;
  double usedRate_ = 0;
  std::int32_t threshold_ = 0;
  std::string myUsedCapacity_;
  double myUsedRate_ = 0;
  std::string otherUsedCapacity_;
  double otherUsedRate_ = 0;
  std::string messageId_;
  std::string title_;
  std::string contents_;
  std::string image_;
  std::string url_;
  std::int32_t imageWidth_ = 0;
  std::int32_t imageHeight_ = 0;
  bool next_ = false;
  std::string startDateTime_;
  std::string endDateTime_;
  std::string area_;
};
