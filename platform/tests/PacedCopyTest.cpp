#include "platform/PacedCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Whoever waits for the other side of a copy gives up after this long, so that a copy that stops
// talking fails its test instead of hanging it.
constexpr auto Deadline = std::chrono::seconds(10);

// The code the steps give for a source that ends early: one that no other step here uses.
constexpr int ShortSource = ENODATA;

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// Bytes whose period (a prime) is no slice size: a slice copied from or to the wrong place shows.
std::string Pattern(std::uint64_t ASize) {
  std::string Bytes(static_cast<std::size_t>(ASize), '\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    Bytes[I] = static_cast<char>(I % 251);
  }
  return Bytes;
}

// How far each side of a copy has come. Slices, flushes and reports are numbered from 1.
struct TCounts {
  int SlicesBegun = 0;
  int FlushesBegun = 0;
  int FlushesDone = 0;
  int Reports = 0;
  std::uint64_t Copied = 0;
  std::vector<std::uint64_t> Reported;
};

// A copy of ASize bytes from a source in memory to a target in memory, whose steps count what
// they do where both of the copy's threads and the test can wait for it. The hooks are where a
// test makes a step slow or fail; they run outside the lock.
class TMemoryCopy {
public:
  TMemoryCopy(std::uint64_t ASize, std::string ASource, std::uint64_t AMaxSlice = Unlimited)
      : FSize(ASize), FSource(std::move(ASource)), FMaxSlice(AMaxSlice) {}

  // Before slice ASlice: 0 to copy it, or a negative error code for the slice to give instead.
  std::function<std::int64_t(int ASlice)> SliceHook;
  // The result of flush AFlush; ACopyComplete when the whole source was copied before it began.
  std::function<int(int AFlush, bool ACopyComplete)> FlushHook;
  // After report AReport was counted; may throw.
  std::function<void(int AReport)> ReportHook;

  [[nodiscard]] int Run() {
    const TPacedCopySteps Steps{[this](std::uint64_t ALength) { return CopySlice(ALength); },
                                [this] { return Flush(); }, ShortSource};
    return CopyPaced(FSize, Steps, [this](std::uint64_t ACopied, std::uint64_t ATotal) { Report(ACopied, ATotal); });
  }

  template <typename TCondition>
  [[nodiscard]] bool Await(TCondition ACondition) {
    std::unique_lock Lock(FMutex);
    return FChanged.wait_for(Lock, Deadline, [&] { return ACondition(std::as_const(FCounts)); });
  }
  [[nodiscard]] TCounts Counts() {
    const std::lock_guard Lock(FMutex);
    return FCounts;
  }
  [[nodiscard]] const std::string& Target() const { return FTarget; }

private:
  template <typename TChange>
  void Change(TChange AChange) {
    {
      const std::lock_guard Lock(FMutex);
      AChange(FCounts);
    }
    FChanged.notify_all();
  }

  std::int64_t CopySlice(std::uint64_t ALength) {
    int Slice = 0;
    Change([&](TCounts& ACounts) { Slice = ++ACounts.SlicesBegun; });
    if (SliceHook) {
      if (const std::int64_t Error = SliceHook(Slice); Error < 0) {
        return Error;
      }
    }
    std::uint64_t Length = 0;
    Change([&](TCounts& ACounts) {
      EXPECT_LE(ALength, FSize - ACounts.Copied) << "slice " << Slice << " reaches past the end";
      if (FSourceEnded) {
        ADD_FAILURE() << "slice " << Slice << " was asked for after the source had ended";
        Length = 0;
        return;
      }
      Length = std::min({ALength, FMaxSlice, FSource.size() - ACounts.Copied});
      FTarget.append(FSource, static_cast<std::size_t>(ACounts.Copied), static_cast<std::size_t>(Length));
      ACounts.Copied += Length;
      FSourceEnded = Length == 0;
    });
    return static_cast<std::int64_t>(Length);
  }

  int Flush() {
    int Number = 0;
    bool CopyComplete = false;
    Change([&](TCounts& ACounts) {
      Number = ++ACounts.FlushesBegun;
      CopyComplete = ACounts.Copied == FSize;
    });
    const int Result = FlushHook ? FlushHook(Number, CopyComplete) : 0;
    Change([](TCounts& ACounts) { ++ACounts.FlushesDone; });
    return Result;
  }

  void Report(std::uint64_t ACopied, std::uint64_t ATotal) {
    EXPECT_EQ(ATotal, FSize);
    int Number = 0;
    Change([&](TCounts& ACounts) {
      EXPECT_LE(ACopied, ACounts.Copied) << "progress ahead of the copy";
      ACounts.Reported.push_back(ACopied);
      Number = ++ACounts.Reports;
    });
    if (ReportHook) {
      ReportHook(Number);
    }
  }

  const std::uint64_t FSize;
  const std::string FSource;
  const std::uint64_t FMaxSlice;
  std::mutex FMutex;
  std::condition_variable FChanged;
  TCounts FCounts;
  std::string FTarget;
  bool FSourceEnded = false;
};

struct TPayload {
  const char* Name;
  std::uint64_t Size;
  std::uint64_t MaxSlice;  // a step may copy less than it was asked for without the source ending
};

class Payload : public ::testing::TestWithParam<TPayload> {};

TEST_P(Payload, CopiesEveryByteInPlaceAndReportsRisingProgressUpToTheSize) {
  const TPayload& Case = GetParam();
  const std::string Source = Pattern(Case.Size);
  TMemoryCopy Copy(Case.Size, Source, Case.MaxSlice);

  EXPECT_EQ(Copy.Run(), 0);

  EXPECT_EQ(Copy.Target().size(), Source.size());
  EXPECT_TRUE(Copy.Target() == Source);
  const TCounts Counts = Copy.Counts();
  ASSERT_FALSE(Counts.Reported.empty());
  EXPECT_TRUE(std::is_sorted(Counts.Reported.begin(), Counts.Reported.end()));
  EXPECT_EQ(Counts.Reported.back(), Case.Size);
}

INSTANTIATE_TEST_SUITE_P(PacedCopy, Payload,
                         ::testing::Values(TPayload{"OneByte", 1, Unlimited},
                                           TPayload{"ManySlicesAsAsked", (std::uint64_t{9} << 20) + 17, Unlimited},
                                           TPayload{"ManyShortSlices", (std::uint64_t{5} << 20) + 17, 100'003}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TBrokenSource {
  const char* Name;
  std::uint64_t SourceBytes;  // of a copy of 3 MiB
  int FailingSlice;           // 0: none fails
  int Expected;
};

class BrokenSource : public ::testing::TestWithParam<TBrokenSource> {};

TEST_P(BrokenSource, FailsWithTheSourcesError) {
  const TBrokenSource& Case = GetParam();
  constexpr std::uint64_t Size = std::uint64_t{3} << 20;
  TMemoryCopy Copy(Size, Pattern(Case.SourceBytes), std::uint64_t{256} << 10);
  Copy.SliceHook = [&](int ASlice) -> std::int64_t { return ASlice == Case.FailingSlice ? -Case.Expected : 0; };

  EXPECT_EQ(Copy.Run(), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    PacedCopy, BrokenSource,
    ::testing::Values(TBrokenSource{"Empty", 0, 0, ShortSource},
                      TBrokenSource{"EndsInTheMiddle", (std::uint64_t{1} << 20) + 5, 0, ShortSource},
                      TBrokenSource{"EndsOneByteShort", (std::uint64_t{3} << 20) - 1, 0, ShortSource},
                      TBrokenSource{"FirstSliceFails", std::uint64_t{3} << 20, 1, EACCES},
                      TBrokenSource{"ThirdSliceFails", std::uint64_t{3} << 20, 3, ENOSPC}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TFlushFailure {
  const char* Name;
  int FailingFlush;
  int Error;
};

class FlushFailure : public ::testing::TestWithParam<TFlushFailure> {};

// Linux reports a failed write-back once: the next fsync succeeds. The copy keeps step with its
// flushes here (slice n begins once flush n-1 has begun, so flush n covers slices 1 to n), the
// failing flush holds its error back until the copy has begun two more slices, and the report
// after the second of them waits until the flush after the failed one has ended and the next has
// begun: by the time the copy looks, success has followed the failure.
TEST_P(FlushFailure, GivesTheErrorEvenWhenLaterFlushesSucceed) {
  const TFlushFailure& Case = GetParam();
  constexpr int Slices = 8;
  constexpr std::uint64_t SliceBytes = std::uint64_t{64} << 10;
  const int LookingSlice = Case.FailingFlush + 2;
  const bool LaterFlushes = LookingSlice <= Slices;
  TMemoryCopy Copy(Slices * SliceBytes, Pattern(Slices * SliceBytes), SliceBytes);
  Copy.SliceHook = [&](int ASlice) -> std::int64_t {
    EXPECT_TRUE(Copy.Await([&](const TCounts& ACounts) { return ACounts.FlushesBegun >= ASlice - 1; }))
        << "slice " << ASlice;
    return 0;
  };
  Copy.FlushHook = [&](int AFlush, bool) {
    if (AFlush != Case.FailingFlush) {
      return 0;
    }
    if (LaterFlushes) {
      EXPECT_TRUE(Copy.Await([&](const TCounts& ACounts) { return ACounts.SlicesBegun >= LookingSlice; }));
    }
    return Case.Error;
  };
  Copy.ReportHook = [&](int) {
    EXPECT_TRUE(Copy.Await([&](const TCounts& ACounts) {
      return ACounts.SlicesBegun != LookingSlice || ACounts.FlushesBegun >= LookingSlice;
    }));
  };

  EXPECT_EQ(Copy.Run(), Case.Error);
  if (LaterFlushes) {
    EXPECT_GT(Copy.Counts().FlushesDone, Case.FailingFlush) << "a flush succeeded after the failed one";
  }
}

INSTANTIATE_TEST_SUITE_P(PacedCopy, FlushFailure,
                         ::testing::Values(TFlushFailure{"First", 1, EIO}, TFlushFailure{"Third", 3, ENOSPC},
                                           TFlushFailure{"Last", 8, EIO}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TSlowDisk {
  const char* Name;
  std::uint64_t Size;
  std::uint64_t MaxSlice;
};

class SlowDisk : public ::testing::TestWithParam<TSlowDisk> {};

// The flush that follows the last slice lasts until the listener has heard three more times:
// a copy that stays silent while it waits for the disk never finishes and the flush fails.
TEST_P(SlowDisk, KeepsReportingWhileTheLastFlushRuns) {
  const TSlowDisk& Case = GetParam();
  TMemoryCopy Copy(Case.Size, Pattern(Case.Size), Case.MaxSlice);
  Copy.FlushHook = [&](int, bool ACopyComplete) {
    if (!ACopyComplete) {
      return 0;
    }
    const int Before = Copy.Counts().Reports;
    return Copy.Await([&](const TCounts& ACounts) { return ACounts.Reports >= Before + 3; }) ? 0 : ETIMEDOUT;
  };

  EXPECT_EQ(Copy.Run(), 0) << "the copy fell silent while it waited for the disk";
}

INSTANTIATE_TEST_SUITE_P(PacedCopy, SlowDisk,
                         ::testing::Values(TSlowDisk{"OneSlice", 1, Unlimited},
                                           TSlowDisk{"ManySlices", std::uint64_t{3} << 20, std::uint64_t{256} << 10}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TListenerGivesUp {
  const char* Name;
  std::uint64_t Size;
  std::uint64_t MaxSlice;
  int ThrowingReport;
};

class ListenerGivesUp : public ::testing::TestWithParam<TListenerGivesUp> {};

// Every flush lasts until the report that throws, so the exception leaves the copy while a flush
// runs on the other thread.
TEST_P(ListenerGivesUp, EndsTheCopyAndReachesTheCallerWithNoFlushLeftRunning) {
  const TListenerGivesUp& Case = GetParam();
  TMemoryCopy Copy(Case.Size, Pattern(Case.Size), Case.MaxSlice);
  Copy.FlushHook = [&](int, bool) {
    EXPECT_TRUE(Copy.Await([&](const TCounts& ACounts) { return ACounts.Reports >= Case.ThrowingReport; }));
    return 0;
  };
  Copy.ReportHook = [&](int AReport) {
    if (AReport == Case.ThrowingReport) {
      throw std::runtime_error("the listener gave up");
    }
  };

  EXPECT_THROW((void)Copy.Run(), std::runtime_error);

  const TCounts Counts = Copy.Counts();
  EXPECT_EQ(Counts.FlushesBegun, Counts.FlushesDone) << "a flush outlived the copy";
  EXPECT_EQ(Counts.Reports, Case.ThrowingReport) << "the copy went on after the exception";
}

INSTANTIATE_TEST_SUITE_P(
    PacedCopy, ListenerGivesUp,
    ::testing::Values(TListenerGivesUp{"AfterASlice", std::uint64_t{2} << 20, std::uint64_t{256} << 10, 2},
                      TListenerGivesUp{"WhileWaitingForTheDisk", 1, Unlimited, 3}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace platform
