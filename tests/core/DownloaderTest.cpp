/*
 * Runs the file downloader against a local test server and checks the file it writes, the progress
 * it reports and the errors it raises, then tests the file source options that fetch their source
 * through it. One rule runs through the download tests: a failed or stopped download leaves the
 * previous target file as it was. The hooks in TCoreHooks are global, so a test that sets one
 * clears it again before it ends.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "SessionFixture.h"
#include "TestSupport.h"
#include "UCoreHooks.h"
#include "UException.h"
#include "UFileDownloader.h"
#include "UFileReader.h"
#include "UFileSourceOptions.h"
#include "UProgressMonitor.h"

namespace {
struct TRecordingMonitor : TProgressMonitor {
  int64_t Max = 0;
  std::vector<int64_t> Positions;
  std::string Message;
  void SetMax(int64_t total) override { Max = total; }
  void Progress(int64_t position) override { Positions.push_back(position); }
  // Finish goes into the same list as Progress, so the last entry is the final position.
  void Finish(int64_t position) override { Positions.push_back(position); }
  void Reset() override { Positions.clear(); }
  void SetNotifyText(const std::string&) override {}
  void SetMessageText(const std::string& text) override { Message = text; }
};

// 10 digits 1000 times make 10000 bytes, the maximum and last position expected for a download of
// known length.
const std::string kBody = [] {
  std::string s;
  for (int i = 0; i < 1000; ++i) s += "0123456789";
  return s;
}();
} // namespace

namespace {
// The names in a folder, sorted: no temporary file may outlive a download.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  // The listing includes names that start with a dot, so a leftover hidden temporary file would be
  // seen. Its order is unspecified, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
} // namespace

TEST(Downloader, FileNameFromUrlIsThePartAfterTheLastSlash) {
  // The URL is cut as plain text, so a slash inside the query counts too: q?name=a/b gives "b". A
  // trailing slash gives an empty name, which a caller has to handle.
  const struct {
    const char *url, *name;
  } cases[] = {
      {"http://h/a/b.csv", "b.csv"},
      {"https://host/a/b/file.zip", "file.zip"},
      {"https://host/a/", ""},
      {"http://example.org/q?name=a/b", "b"},
      {"no-slash", "no-slash"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameFromUrl(c.url), c.name) << c.url;
}

TEST(Downloader, KnownLengthChunkedRedirectAndErrors) {
  TTestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  const std::string dir = MakeTestDir("download");
  TFileDownloader d;
  TRecordingMonitor monitor;
  d.SetProgressMonitor(&monitor);

  d.Download(server.Url("/known"), dir + "/known.txt");
  EXPECT_EQ(ReadWholeFile(dir + "/known.txt"), kBody);
  EXPECT_EQ(monitor.Max, 10000);
  EXPECT_EQ(monitor.Positions.back(), 10000);
  EXPECT_EQ(monitor.Message, "Download Complete.");

  d.Download(server.Url("/chunked"), dir + "/chunked.txt");
  EXPECT_EQ(ReadWholeFile(dir + "/chunked.txt"), kBody);
  // Without a known length the monitor gets a scale of 100 instead of bytes. The position rises in
  // steps of 5 to at most 95, then keeps moving between 85 and 95 until the end.
  EXPECT_EQ(monitor.Max, 100);
  // The last entry is left out because it is the closing position. Writing i + 1 on the left also
  // avoids size() - 1, which would wrap round for an empty list.
  for (std::size_t i = 0; i + 1 < monitor.Positions.size(); ++i) {
    EXPECT_EQ(monitor.Positions[i] % 5, 0);
    EXPECT_LE(monitor.Positions[i], 95);
    // 19 steps of 5 reach 95, so from here on the first climb is over.
    if (i >= 19) {
      EXPECT_GE(monitor.Positions[i], 85); // after the first climb it cycles near the top
    }
  }

  d.Download(server.Url("/redirect"), dir + "/redirected.txt");
  EXPECT_EQ(ReadWholeFile(dir + "/redirected.txt"), kBody);

  // An error status fails and never replaces the previous file.
  std::ofstream(dir + "/keep.txt") << "previous";
  EXPECT_THROW(d.Download(server.Url("/missing"), dir + "/keep.txt"), Exception);
  EXPECT_EQ(monitor.Message, "Download Failed.");
  try {
    d.Download(server.Url("/missing"), dir + "/keep.txt");
  } catch (const EDownloadStopped&) {
    ADD_FAILURE() << "a failure is no stop";
  } catch (const std::exception&) {
  }
  EXPECT_EQ(ReadWholeFile(dir + "/keep.txt"), "previous");
  // Here the connection itself fails, so there is no HTTP status to judge by; the old file must
  // survive this as well.
  EXPECT_THROW(d.Download("http://127.0.0.1:1/none", dir + "/keep.txt"), Exception);
  EXPECT_EQ(ReadWholeFile(dir + "/keep.txt"), "previous");
  // The exact list shows that the failed attempts left nothing behind.
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"chunked.txt", "keep.txt", "known.txt", "redirected.txt"}));
  EXPECT_EQ(ErrorOf([&] { d.Download(server.Url("/known"), dir + "/missing/x.txt"); }),
            "Cannot create file \"" + dir + "/missing/x.txt\". No such file or directory");
}

TEST(Downloader, OnlyHttpAndHttpsAreFetchedRedirectsIncluded) {
  TTestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  // Counts the connections made to it, so a URL refused at once can be told from one that was
  // tried and then failed.
  TConnectionTrap trap;
  ASSERT_GT(trap.Port(), 0);
  const std::string dir = MakeTestDir("download-protocols");
  std::ofstream(dir + "/secret.txt") << "local file";
  std::ofstream(dir + "/keep.txt") << "previous";
  TFileDownloader d;
  TMockProgressMonitor monitor;
  d.SetProgressMonitor(&monitor);
  // The file URL names a file that exists and can be read, so it can fail only because of its
  // protocol.
  const std::string elsewhere[] = {"file://" + dir + "/secret.txt", trap.Url("ftp", "/data.csv"),
                                   trap.Url("ftps", "/data.csv"), trap.Url("gopher", "/data.csv")};
  for (const std::string& url : elsewhere) {
    // Neither asked for nor reached through a redirect.
    EXPECT_THROW(d.Download(url, dir + "/keep.txt"), Exception) << url;
    // Makes the server answer with a redirect to the forbidden address, which tests the same rule
    // one hop later.
    server.Answer(302, "", url);
    EXPECT_THROW(d.Download(server.Url("/moved"), dir + "/keep.txt"), Exception) << url;
    EXPECT_EQ(ReadWholeFile(dir + "/keep.txt"), "previous") << url;
  }
  EXPECT_EQ(trap.Connections(), 0);
  // A redirect to another HTTP address is followed.
  server.Answer(302, "", server.Url("/known"));
  d.Download(server.Url("/moved"), dir + "/keep.txt");
  EXPECT_EQ(ReadWholeFile(dir + "/keep.txt"), kBody);
}

TEST(Downloader, StopAbortsAndKeepsThePreviousFile) {
  TTestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  const std::string dir = MakeTestDir("download-stop");
  std::ofstream(dir + "/slow.txt") << "previous";
  TFileDownloader d;
  TRecordingMonitor monitor;
  d.SetProgressMonitor(&monitor);
  int events = 0;
  // The downloader calls this hook while it works. Stopping at the third call therefore ends a
  // transfer that is already running, from inside its own loop.
  TCoreHooks::ProcessMessages = [&] {
    if (++events == 3) d.Stop();
  };
  // A stop is told by its type; the text is what the user sees.
  try {
    d.Download(server.Url("/slow"), dir + "/slow.txt");
    ADD_FAILURE() << "a stopped download raises";
  } catch (const EDownloadStopped& e) {
    EXPECT_STREQ(e.what(), "Download Stopped.");
  }
  // The hook refers to local variables of this test, so it has to go before they do.
  TCoreHooks::ProcessMessages = nullptr;
  EXPECT_EQ(monitor.Message, "Download Stopped.");
  EXPECT_EQ(ReadWholeFile(dir + "/slow.txt"), "previous");
  // The name a partial download would have: hidden, beside the target.
  EXPECT_FALSE(std::ifstream(dir + "/.slow.txt.download").good());
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"slow.txt"});
}

TEST(Downloader, CertificatesAreVerified) {
  const std::string dir = MakeTestDir("download-tls");
  const std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  // The server is reached by IP address, so the certificate lists that address as an alternative
  // name; a host name would not match.
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) SKIP_OR_FAIL("openssl cannot make a test certificate");
  TTestHttpServer server({cert, key});
  ASSERT_GT(server.Port(), 0);
  TFileDownloader d;
  TMockProgressMonitor monitor;
  d.SetProgressMonitor(&monitor);
  // The certificate is self-signed and not known yet, so the transfer must fail. Naming it as the
  // CA file then lets the same URL through, which shows that trust was the only obstacle.
  EXPECT_THROW(d.Download(server.Url("/known", "https"), dir + "/x.txt"), Exception);
  d.CAFile = cert;
  d.Download(server.Url("/known", "https"), dir + "/x.txt");
  EXPECT_EQ(ReadWholeFile(dir + "/x.txt"), kBody);
}

namespace {
// Has no records and returns empty file values, so the names and texts tested below come from the
// base class.
class TLinesReader : public TFileReader {
public:
  void Open() override { FRecordIndex = 1; }
  void Close() override {}
  void GotoIndex(int index) override { FRecordIndex = index; }
  bool HasNext() override { return false; }
  void Next() override {}
  int GetRecordCount() override { return 0; }
  const std::string& GetFileValue(int) override { return EmptyValue; }
};

class TLinesSourceOptions : public TFileSourceOptions {
public:
  std::unique_ptr<TDataReader> CreateOriginReader() override { return std::make_unique<TLinesReader>(); }
};
} // namespace

TEST(FileSource, ReaderNamesAndSessionKeys) {
  TLinesReader r;
  r.FileName = "/in/data.txt";
  // The file for bad records swaps its extension with the source's: .txt gives .csv, and any
  // confusion with the source name is avoided by the added _bad.
  EXPECT_EQ(r.GetBadFileName(), "/in/data_bad.csv");
  r.FileName = "/in/data.csv";
  EXPECT_EQ(r.GetBadFileName(), "/in/data_bad.txt");
  r.FileName = "/in/orders.txt";
  r.ColumnNames = {"A"};
  r.AddFileNameColumn = true;
  r.FileNameWithoutExt = true;
  // One file column plus the added file name column, which comes last. Its value is made by the
  // base class, without the extension as asked.
  EXPECT_EQ(r.GetColumnCount(), 2);
  EXPECT_EQ(r.GetColumnName(1), "FileName");
  EXPECT_EQ(r.GetValue(1), "orders");
  EXPECT_EQ(r.GetDescription(), "From File: /in/orders.txt");

  const std::string dir = MakeTestDir("filesource");
  const std::string session = dir + "/s.uld";
  // The session may name the source as DataFile; another test below uses SourceFile for the same
  // setting.
  std::ofstream(session) << "[Unload]\nDataFile=" << dir << "/orders.txt\n";
  TLinesSourceOptions o;
  o.LoadFromFile(session, "Unload");
  EXPECT_EQ(o.SourceFile, dir + "/orders.txt");
  EXPECT_EQ(o.ItemName, "orders");
  EXPECT_EQ(o.GetShortName(), "orders.txt");
  // Option names ignore case, and once a URL is set it is given as the source name in place of the
  // file.
  o.SetOption("URL", "http://x/y");
  EXPECT_EQ(o.GetOption("url"), "http://x/y");
  EXPECT_EQ(o.GetSourceName(), "http://x/y");
}

TEST(FileSource, CommandLineDownloadsEvenWhenTheFileExists) {
  TTestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  const std::string dir = MakeTestDir("filesource-url");
  const std::string session = dir + "/s.uld";
  std::ofstream(dir + "/data.txt") << "stale";
  std::ofstream(session) << "[Unload]\nSourceFile=" << dir << "/data.txt\nSourceUrl=" << server.Url("/known") << "\n";
  TLinesSourceOptions o;
  o.LoadFromFile(session, "Unload"); // no window: always fetched again
  EXPECT_EQ(ReadWholeFile(dir + "/data.txt"), kBody);

  std::ofstream(dir + "/data.txt") << "kept";
  // Makes the options believe a window is present; without this hook the file would be fetched
  // again and "kept" overwritten.
  TCoreHooks::IsGUI = [] { return true; };
  o.LoadFromFile(session, "Unload"); // with the window an existing file is used
  TCoreHooks::IsGUI = nullptr;
  EXPECT_EQ(ReadWholeFile(dir + "/data.txt"), "kept");

  std::ofstream(session) << "[Unload]\nSourceFile=" << dir << "/data.txt\nSourceUrl=" << server.Url("/missing") << "\n";
  const std::string error = ErrorOf([&] { o.LoadFromFile(session, "Unload"); });
  // rfind from position 0 tests the beginning of the text: the download error is passed on with
  // this prefix.
  EXPECT_EQ(error.rfind("Download exception: ", 0), 0u) << error;
}
