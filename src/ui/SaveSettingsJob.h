#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "ui/AppHost.h"

// Saves a copy of a settings object as a job, so that the worker never reads the object the
// main thread owns, then calls `done(rc)` on the main thread while `owner` still exists.
template <typename Settings>
void saveSettingsJob(AppHost& host, QObject* owner, const Settings& settings,
                     std::function<void(int rc)> done) {
  auto copy = std::make_shared<Settings>(settings);
  auto rc = std::make_shared<int>(0);
  QPointer<QObject> guard(owner);
  host.runJob([copy, rc] { *rc = copy->save(); },
              [guard, rc, done = std::move(done)] {
                if (guard) done(*rc);
              });
}
