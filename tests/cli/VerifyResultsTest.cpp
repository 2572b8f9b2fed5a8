/*
 * Exercises the verify-results command through the real command line, on files written to a
 * temporary folder. LogOnDisk makes two audio files and the log of a perfect 8-trial run over
 * them, and the tests then alter the log, alter an audio file or pass odd arguments. They judge
 * the outcome by exit code and by the text printed, so the messages quoted here are part of what
 * the command promises. No state is shared between tests.
 */
#include "ExportTestSupport.h"

#include "listening/ResultsLog.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

using namespace exporttest;

namespace
{
// Member order matters: the three paths are made from temp, so temp has to be declared, and thus
// constructed, before them.
struct LogOnDisk
{
    fixtures::TempFolder temp;
    juce::File a = temp.file ("take 1.wav"), b = temp.file ("take 2.flac"), log = temp.file ("abx.txt");

    LogOnDisk()
    {
        // 9600 samples at 48000 Hz last 0.2 s, the duration entered for both tracks in the context
        // below.
        fixtures::writeAudioFile (a, fixtures::makeSine (2, 9600, 48000.0, 440.0, 0.5), 48000.0);
        // The same sine in another format: the audio agrees but the bytes on disk differ, so the
        // two hashes do too and a file can be told to belong to one letter.
        fixtures::writeAudioFile (b, fixtures::makeSine (2, 9600, 48000.0, 440.0, 0.5), 48000.0, "FLAC");
        ResultsLog::Context context;
        context.sampleRate = 48000.0;
        context.version = "1.0.0";
        // Sizes and hashes are read back from the disk, so this has to come after both files are
        // written.
        for (auto [letter, file] : { std::pair { 'A', a }, std::pair { 'B', b } })
            context.tracks.push_back ({ letter, file.getFileName(), file.getSize(), 0.2, ResultsLog::sha256OfFile (file), -9.0, 0.0 });
        // Eight trials, with the answer taken from currentX each time, give a score of 8/8
        // whatever order the shuffle yields.
        AbxRun run (8, ShuffleRandom (3));
        while (! run.isFinished())
            run.answer (run.currentX(), 1.0);
        const auto text = ResultsLog::abxText (context, run);
        // Written as raw bytes, so that no line end is converted and the text on disk is the one
        // the checksum in it was made for.
        log.replaceWithData (text.data(), text.size());
    }
};
} // namespace

TEST (VerifyResults, AnIntactLogAndItsFilesPassAndAnyChangeFails)
{
    LogOnDisk disk;
    auto run = runCli ({ "verify-results", disk.log.getFullPathName(), disk.a.getFullPathName(), disk.b.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.out << run.err;
    // Eight right out of eight by guessing has the chance 1/2^8 = 1/256 = 0.00390625.
    EXPECT_TRUE (run.out.contains ("8/8 correct, p-value 0.00390625 (recomputed)")) << run.out;
    EXPECT_TRUE (run.out.contains ("take 2.flac: same as track B")) << run.out;
    // The line break in front matters: a plain "intact" would also be found at the end of "NOT
    // intact".
    EXPECT_TRUE (run.out.trimEnd().endsWith ("\nintact")) << run.out;

    // One answer changed in the log.
    auto text = disk.log.loadFileAsString();
    // Puts an X before the first answer's letter, so "answer=A" becomes "answer=XA"; this changes
    // the log whichever letter was there. The explicit "\n" is needed because JUCE writes "\r\n"
    // by default, which would alter the other lines as well.
    disk.log.replaceWithText (text.replaceFirstOccurrenceOf ("answer=", "answer=X"), false, false, "\n");
    run = runCli ({ "verify-results", disk.log.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.out;
    EXPECT_TRUE (run.out.contains ("checksum: does not match")) << run.out;
    EXPECT_TRUE (run.out.trimEnd().endsWith ("NOT intact")) << run.out;

    // The log restored, one audio file changed.
    disk.log.replaceWithText (text, false, false, "\n");
    // One more byte changes the size and the hash while the name stays "take 1.wav", so the
    // refusal below shows that a matching name is not enough.
    disk.a.appendText ("x");
    run = runCli ({ "verify-results", disk.log.getFullPathName(), disk.a.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.out;
    EXPECT_TRUE (run.out.contains ("take 1.wav: matches no track of the log")) << run.out;
}

TEST (VerifyResults, RefusalsOfTheArguments)
{
    fixtures::TempFolder temp;
    const auto huge = temp.file ("huge.txt");
    {
        // The inner scope closes the stream, so its buffer is flushed before the command reads the
        // file.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // 2 << 20 is 2097152 bytes, or 2 MiB.
        out.writeRepeatedByte ('x', (2 << 20));
    }
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* err;
    };
    // A call with no file at all is an error of usage and ends with 2; a file that is missing, too
    // large or a folder ends with 1.
    const Case cases[] = {
        { { "verify-results" }, 2, "verify-results needs at least one FILE" },
        { { "verify-results", temp.file ("none.txt").getFullPathName() }, 1, "none.txt: " },
        { { "verify-results", huge.getFullPathName() }, 1, "huge.txt: is too large to be a results file" },
        { { "verify-results", temp.folder.getFullPathName() }, 1, "" },
    };
    for (const auto& c : cases)
    {
        const auto run = runCli (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.args.joinIntoString (" ") << "\n" << run.err;
        EXPECT_TRUE (run.err.contains (c.err)) << run.err;
    }
}

// Forged by someone with the format in hand: a trial's answer and the score
// edited, the checksum computed anew. The checksum matches; what the trials
// give does not, and the tool says so. The same file given for both letters
// is refused too.
TEST (VerifyResults, AForgedLogAndOneFileForTwoLettersAreRefusedWithTheReason)
{
    LogOnDisk disk;
    const auto log = disk.log.loadFileAsString().toStdString(); // 8/8 right
    // "trial 1 x=" is 10 characters long, so this takes the one letter after it: the X of the
    // first trial.
    const auto x = log.substr (log.find ("trial 1 x=") + 10, 1);
    // Cuts the old checksum line off; the new hash below covers precisely the text that remains in
    // front of it.
    auto forged = log.substr (0, log.rfind ("checksum sha256 "));
    // The run was perfect, so trial 1 holds "answer=" followed by its own X. Both strings are 8
    // characters long, and swapping the letter makes that one answer wrong.
    forged.replace (forged.find ("answer=" + x), 8, x == "A" ? "answer=B" : "answer=A");
    forged.replace (forged.find ("score 8/8"), 9, "score 7/8");
    forged += "checksum sha256 " + juce::SHA256 (forged.data(), forged.size()).toHexString().removeCharacters (" ").toStdString() + "\n";
    const auto forgedFile = disk.temp.file ("forged.txt");
    ASSERT_TRUE (forgedFile.replaceWithData (forged.data(), forged.size()));

    auto run = runCli ({ "verify-results", forgedFile.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.out;
    EXPECT_TRUE (run.out.contains ("checksum: matches")) << run.out;
    // With 7 of 8 right, the chance of doing at least as well is (8 + 1) / 256 = 0.03515625. The
    // p-value line was left as it was, so it still gives the value for 8/8.
    EXPECT_TRUE (run.out.contains ("p-value: the log says 0.00390625, the trials give 0.03515625")) << run.out;
    EXPECT_TRUE (run.out.trimEnd().endsWith ("NOT intact")) << run.out;

    // The log is intact here and the file does belong to track A; the refusal comes from naming it
    // a second time where track B's file is expected.
    run = runCli ({ "verify-results", disk.log.getFullPathName(), disk.a.getFullPathName(), disk.a.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.out;
    EXPECT_TRUE (run.out.contains ("take 1.wav: track A's file again")) << run.out;
}
