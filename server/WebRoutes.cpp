// The web side: the version document, the installer it names, plain pages and the
// load-balancer check for tests.
#include <fstream>
#include <sstream>

#include "server/ServerText.h"
#include "server/Service.h"
#include "server/XmlWriter.h"

using httplib::Request;
using httplib::Response;

namespace {
// The installer's file name serves both as the route it is downloaded from and as the end of the
// download_url in the version document, so the advertised link and the served path always agree.
constexpr const char* kInstallerName = "tessara-linux-installer.sh";

// Returns the whole file's bytes, or `fallback` when the file cannot be opened, so a missing file
// under dataDir/web never fails a request.
std::string readSmallFile(const std::filesystem::path& path, const std::string& fallback) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fallback;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Title and body are both escaped before they are inserted, so markup characters in them show as
// text. The title fills both the page title and the heading.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>" +
         servertext::xmlEscape(title) + "</title></head><body><h1>" + servertext::xmlEscape(title) +
         "</h1><p>" + servertext::xmlEscape(body) + "</p></body></html>\n";
}

std::string portOf(const std::string& origin) {
  auto colon = origin.rfind(':');
  return colon == std::string::npos ? "443" : origin.substr(colon + 1);
}
}  // namespace

void Service::installWeb(httplib::Server& server) {
  // The version file is reread on every request, so replacing it changes the answer without a
  // restart. Trailing newlines, carriage returns and spaces are stripped so the element holds only
  // the bare version text.
  auto version = [this](const Request&, Response& res) {
    std::string v = readSmallFile(m_options.dataDir / "web" / "version", "1.0.5.0");
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' ')) v.pop_back();
    XmlWriter doc;
    doc.element("version", v)
        .element("download_url", m_options.publicOrigin + "/download/" + kInstallerName)
        .element("download_port", portOf(m_options.publicOrigin));
    answer::xml(res, doc.finish());
  };
  // The same handler answers at both paths.
  server.Get("/download/pc_version_linux.xml", guard(version));
  server.Get("/pc_version_linux.xml", guard(version));
  server.Get(std::string("/download/") + kInstallerName,
             guard([this](const Request&, Response& res) {
               res.set_content(readSmallFile(m_options.dataDir / "web" / kInstallerName,
                                             "#!/bin/sh\necho 'tessara installer placeholder'\n"),
                               "application/octet-stream");
             }));
  struct Page {
    const char* path;
    const char* title;
    const char* body;
  };
  static const Page kPages[] = {
      {"/download", "tessara ダウンロード",
       "最新のクライアントは /download/pc_version_linux.xml に記載されています。"},
      {"/signup", "tessara 新規登録", "アカウントの登録は運営者にお問い合わせください。"},
      {"/password", "パスワードをお忘れの方", "パスワードの再設定は運営者にお問い合わせください。"},
      {"/provisional", "仮登録の完了",
       "本登録を完了するには、運営者からのご案内に従ってください。"},
      {"/plan", "ご利用コースの変更", "ご利用コースの変更は運営者にお問い合わせください。"},
      {"/support", "サポート", "お困りの際は運営者にお問い合わせください。"},
  };
  // Each page's HTML is built once, at registration, and each handler holds its own copy by value.
  for (const auto& p : kPages) {
    std::string html = page(p.title, p.body);
    server.Get(p.path, guard([html](const Request&, Response& res) {
                 res.set_content(html, "text/html; charset=utf-8");
               }));
  }
  // The check route exists only when lbCookies is set and, unlike every other route here, is not
  // wrapped in guard. It reports the two cookie counters as one plain-text line.
  if (m_options.lbCookies) {
    server.Get("/lb-check", [this](const Request&, Response& res) {
      res.set_content("returned=" + std::to_string(m_cookieReturns.load()) +
                          " missing=" + std::to_string(m_cookieMisses.load()) + "\n",
                      "text/plain");
    });
  }
}
