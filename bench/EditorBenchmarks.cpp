/*
 * Times the editor's painting and the spectrum analyser's work per frame, and raw FFTs of one
 * block, with Google Benchmark. geometryOfDefaultWindow builds one real editor at the default size
 * to measure the tab content and analyser bounds, and every rig then sizes its components to
 * these. MeteredProcessor and SpectrumRig feed seeded noise in, so the meters and the analyser
 * have something to draw. FrameTimer hands each measured frame to the library as manual time and
 * adds up a share of a 30 Hz frame. The "Before" variants paint with transparent meter backdrops,
 * no cached component images, a two-pass ground and a reference analysis, so they can be compared
 * with the current paths.
 */
#include "GUI/ManualControlTab.h"
#include "GUI/SpectrumTab.h"
#include "GUI/VirtualPickupTab.h"
#include "PluginEditor.h"
#include "RepaintRecorder.h"
#include "SpectrumVisualizerTestAccess.h"

#include <benchmark/benchmark.h>

#if HALVORA_USE_KISSFFT
 #include <kiss_fftr.h>
#endif
#if HALVORA_BENCH_FFTW
 #include <fftw3.h>
#endif

#include <random>
#include <type_traits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 64;
constexpr int fftSize = 2048;
// At 1/30 s (about 33.3 ms) per frame, a mean frame of 10 ms is reported as 30 in the budget%
// counter.
constexpr double frameBudgetSeconds = 1.0 / 30.0;
// main's context label names this size in its text, so the two have to change together.
const juce::Rectangle<int> defaultWindow { 1350, 1250 };

/** The bounds the tab contents and the analyser get in an editor window of the default size. */
struct EditorGeometry
{
    juce::Rectangle<int> tabContent, analyser;
};

// Builds a whole processor and editor just to read a layout. The tabs are the editor's last
// TabbedComponent child, and the analyser is the last SpectrumVisualizer inside the spectrum tab;
// if no visualizer is found, the analyser bounds stay an empty rectangle.
EditorGeometry geometryOfDefaultWindow()
{
    HalvoraAudioProcessor processor;
    HalvoraAudioProcessorEditor editor (processor);
    editor.setSize (defaultWindow.getWidth(), defaultWindow.getHeight());

    juce::TabbedComponent* tabs = nullptr;

    for (auto* child : editor.getChildren())
        if (auto* found = dynamic_cast<juce::TabbedComponent*> (child))
            tabs = found;

    auto* spectrumTab = tabs->getTabContentComponent (HalvoraAudioProcessorEditor::spectrumTabIndex);
    juce::Rectangle<int> analyser;

    for (auto* child : spectrumTab->getChildren())
        if (dynamic_cast<GUI::SpectrumVisualizer*> (child) != nullptr)
            analyser = child->getBounds();

    // Only the analyser's size is used, because the rigs place the visualizer on its own and paint
    // it into an image of that size.
    return { spectrumTab->getLocalBounds(), analyser.withZeroOrigin() };
}

const EditorGeometry& geometry()
{
    // Computed on first use, which is after main's JUCE initialiser, and then reused, so the
    // editor is built only once per run.
    static const auto cached = geometryOfDefaultWindow();
    return cached;
}

/** Times one frame's work with the wall clock and reports it with its share of a 30 Hz frame. */
class FrameTimer
{
public:
    explicit FrameTimer (benchmark::State& stateToUse) : state (stateToUse) {}

    // kAvgIterations divides the summed seconds by the iteration count, which gives the mean share
    // of the budget. For example, 1000 iterations totalling 5 s give 5 ms each, reported as 15.
    ~FrameTimer() { state.counters["budget%"] = benchmark::Counter (100.0 * total / frameBudgetSeconds, benchmark::Counter::kAvgIterations); }

    template <typename Work>
    void time (Work&& work)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        work();
        const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
        // The benchmarks are registered with UseManualTime, so only the work inside the lambda
        // counts; per-iteration setup outside it, such as pushing a block, stays untimed.
        state.SetIterationTime (seconds);
        total += seconds;
    }

private:
    benchmark::State& state;
    double total = 0.0;
};

/** A processor with 8 strings by 8 rows whose meters read noise at -20 dBFS on every channel. */
struct MeteredProcessor
{
    // The fixed seed makes every run see the same samples. A normal distribution with a standard
    // deviation of 0.1 has an RMS of 0.1, which is -20 dBFS. A single processBlock call gives the
    // meters levels to show.
    MeteredProcessor()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        std::mt19937 generator (7);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, noise (generator));

        processor.processBlock (buffer, midi);
    }

    HalvoraAudioProcessor processor;
};

// A cleared ARGB image sized like the area; the area's position is ignored.
juce::Image frameImage (juce::Rectangle<int> size) { return { juce::Image::ARGB, size.getWidth(), size.getHeight(), true }; }

void paintWhole (juce::Component& component, juce::Image& image)
{
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
}

//==============================================================================
/** The strips or columns as they were: meters that let the controls beneath show through, and
    no picture kept between paints. */
void paintLikeBefore (juce::Component& tab)
{
    // Looks only two levels deep: each direct child of the tab loses its cached image, and each
    // LevelMeter among that child's own children gets a transparent backdrop.
    for (auto* holder : tab.getChildren())
    {
        holder->setCachedComponentImage (nullptr);

        for (auto* child : holder->getChildren())
            if (auto* meter = dynamic_cast<GUI::LevelMeter*> (child))
                meter->setBackdrop (juce::Colours::transparentBlack);
    }
}

enum class Paint
{
    before,
    now
};

/** How a tab paints: the virtual tab painted its ground in two passes before, over which its
    columns painted themselves directly. */
template <typename Tab>
void paintTab (Tab& tab, juce::Graphics& g, Paint paint)
{
    // Evaluated at compile time, so the two-pass ground exists only for VirtualPickupTab. Every
    // other tab, and Paint::now, falls through to paintEntireComponent.
    if constexpr (std::is_same_v<Tab, GUI::VirtualPickupTab>)
    {
        if (paint == Paint::before)
        {
            g.fillAll (GUI::MyColours::backgroundColourVeryDark);
            g.setColour (GUI::MyColours::backgroundColourDark);
            g.fillRoundedRectangle (tab.getLocalBounds().toFloat().reduced (10.0f), 10.0f);

            for (auto* child : tab.getChildren())
            {
                // Restores the origin and clip after each child, so the next child is again placed
                // from the tab's own coordinates.
                const juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (child->getPosition());

                // Skips children whose bounds miss the current clip, as happens when only a dirty
                // region elsewhere is being painted.
                if (g.reduceClipRegion (child->getLocalBounds()))
                    child->paintEntireComponent (g, false);
            }

            return;
        }
    }

    tab.paintEntireComponent (g, true);
}

// Each iteration paints the whole tab into the same image through a fresh Graphics.
template <typename Tab>
void tabFullPaint (benchmark::State& state, Paint paint)
{
    MeteredProcessor rig;
    Tab tab (rig.processor);
    tab.setBounds (geometry().tabContent);

    if (paint == Paint::before)
        paintLikeBefore (tab);

    auto image = frameImage (geometry().tabContent);
    FrameTimer timer (state);

    for (auto _ : state)
        timer.time ([&]
                    {
                        juce::Graphics g (image);
                        paintTab (tab, g, paint); });
}

// Times one meter frame: each column's timer callback runs directly, then only the region the
// callbacks marked dirty is repainted. Column must be a juce::Timer for the columns to be
// collected.
template <typename Tab, typename Column>
void tabMeterFrame (benchmark::State& state, Paint paint)
{
    MeteredProcessor rig;
    Tab tab (rig.processor);
    tab.setBounds (geometry().tabContent);

    if (paint == Paint::before)
        paintLikeBefore (tab);

    EditorTest::RepaintRecorder window (tab);
    auto image = frameImage (geometry().tabContent);
    // The whole tab is painted, and then the recorder is cleared, before timing starts. Without
    // this, the first timed frame would also repaint what construction and layout marked dirty.
    paintWhole (tab, image);
    window.clear();

    std::vector<juce::Timer*> meters;

    for (auto* child : tab.getChildren())
        if (auto* column = dynamic_cast<Column*> (child))
            meters.push_back (column);

    FrameTimer timer (state);

    for (auto _ : state)
        timer.time ([&]
                    {
                        for (auto* meter : meters)
                            meter->timerCallback();

                        window.paintDirtyRegion (image, [&] (juce::Graphics& g) { paintTab (tab, g, paint); }); });
}

//==============================================================================
struct SpectrumRig
{
    // Shows the first shownChannels channels, since the {} initialiser leaves the rest of the mask
    // false. The block holds fftSize samples of seeded noise on all 64 channels, whatever the mask
    // shows.
    explicit SpectrumRig (int shownChannels)
    {
        visualizer.setBounds (geometry().analyser);
        visualizer.setChannelMask (&mask);

        for (int c = 0; c < shownChannels; ++c)
            mask[static_cast<size_t> (c)] = true;

        std::mt19937 generator (11);
        std::normal_distribution<float> noise (0.0f, 0.1f);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < fftSize; ++i)
                block.setSample (c, i, noise (generator));
    }

    void push()
    {
        auto rate = sampleRate;
        visualizer.pushAudioBlock (block, rate);
    }

    HalvoraAudioProcessor processor;
    GUI::SpectrumVisualizer::ChannelMask mask {};
    // Built from processor, which is declared above it and so is constructed first; reordering
    // these members would hand the visualizer an unconstructed processor.
    GUI::SpectrumVisualizer visualizer { processor };
    juce::AudioBuffer<float> block { numChannels, fftSize };
};

// Only the tick, which analyses the pushed block, is timed; the push itself is not.
void spectrumAnalysis (benchmark::State& state, int shownChannels)
{
    SpectrumRig rig (shownChannels);
    FrameTimer timer (state);

    for (auto _ : state)
    {
        rig.push();
        timer.time ([&] { SpectrumVisualizerTestAccess::tick (rig.visualizer); });
    }
}

// The push and the tick are untimed, so the time is only that of a full repaint of freshly
// analysed data.
void spectrumFullPaint (benchmark::State& state, int shownChannels)
{
    SpectrumRig rig (shownChannels);
    auto image = frameImage (geometry().analyser);
    FrameTimer timer (state);

    for (auto _ : state)
    {
        rig.push();
        SpectrumVisualizerTestAccess::tick (rig.visualizer);
        timer.time ([&] { paintWhole (rig.visualizer, image); });
    }
}

/** Frames as the timer makes them: the analysis of a new block, then the paint of the region its
    repaint marks. Between frames, untimed, a new block arrives and betweenFrames runs. */
template <typename BetweenFrames>
void timeSpectrumFrames (benchmark::State& state, SpectrumRig& rig, BetweenFrames&& betweenFrames)
{
    // One untimed frame first, so the recorder and the image hold the steady state before timing
    // starts.
    EditorTest::RepaintRecorder window (rig.visualizer);
    auto image = frameImage (geometry().analyser);
    rig.push();
    SpectrumVisualizerTestAccess::tick (rig.visualizer);
    window.paintDirtyRegion (image);
    FrameTimer timer (state);

    for (auto _ : state)
    {
        rig.push();
        // Runs after the new block arrives and before the timed tick, so the tick sees both
        // changes.
        betweenFrames();
        timer.time ([&]
                    {
                        SpectrumVisualizerTestAccess::tick (rig.visualizer);
                        window.paintDirtyRegion (image); });
    }
}

void spectrumFrame (benchmark::State& state, int shownChannels)
{
    SpectrumRig rig (shownChannels);
    timeSpectrumFrames (state, rig, [] {});
}

/** Frames while a filter parameter changes every frame (automation, a knob bound to MIDI): each
    tick finds a new filter curve, and its paint draws the whole picture anew. */
void spectrumFrameLowPassMoving (benchmark::State& state, int shownChannels)
{
    // The step runs from 0 to 299/300, so the normalised value sweeps from 0.6 to about 0.899 and
    // then jumps back to 0.6. For example, frame 150 sets 0.75.
    constexpr int sweepFrames = 300;
    SpectrumRig rig (shownChannels);
    auto* lowPass = rig.processor.apvts.getParameter ("lpFreq");
    int frame = 0;

    timeSpectrumFrames (state, rig, [&]
                        {
                            const auto step = static_cast<float> (frame++ % sweepFrames) / static_cast<float> (sweepFrames);
                            lowPass->setValueNotifyingHost (0.6f + 0.3f * step); });
}

// Times the reference analysis of the visualizer's pushed data in place of its tick.
void spectrumAnalysisBefore (benchmark::State& state, int shownChannels)
{
    SpectrumRig rig (shownChannels);
    SpectrumVisualizerTestAccess::ReferenceAnalysis analysis;
    FrameTimer timer (state);

    for (auto _ : state)
    {
        rig.push();
        timer.time ([&] { analysis.analyse (rig.visualizer); });
    }
}

// The tick is untimed so that the data is current; only the reference full paint is timed.
void spectrumFullPaintBefore (benchmark::State& state, int shownChannels)
{
    SpectrumRig rig (shownChannels);
    auto image = frameImage (geometry().analyser);
    FrameTimer timer (state);

    for (auto _ : state)
    {
        rig.push();
        SpectrumVisualizerTestAccess::tick (rig.visualizer);
        timer.time ([&]
                    {
                        juce::Graphics g (image);
                        SpectrumVisualizerTestAccess::paintEntireReference (rig.visualizer, g); });
    }
}

//==============================================================================
/** 2048 windowed samples of noise, as the analyser hands them to its transform. */
std::vector<float> windowedNoise()
{
    std::mt19937 generator (3);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    // Twice fftSize floats, because JUCE's in-place real transforms need 2N floats of working
    // space; the upper half starts as zeros.
    std::vector<float> samples (2 * fftSize, 0.0f);

    for (int i = 0; i < fftSize; ++i)
        samples[static_cast<size_t> (i)] = noise (generator);

    // A normalised Hann window is applied to the first fftSize samples only.
    juce::dsp::WindowingFunction<float> (static_cast<size_t> (fftSize), juce::dsp::WindowingFunction<float>::hann, true, 0.0f)
        .multiplyWithWindowingTable (samples.data(), static_cast<size_t> (fftSize));
    return samples;
}

template <typename Transform>
void transformOfOneBlock (benchmark::State& state, Transform&& transform)
{
    const auto input = windowedNoise();
    auto work = input;

    for (auto _ : state)
    {
        // The transforms work in place, so the input is restored each iteration; otherwise each
        // iteration would transform the previous output.
        std::copy (input.begin(), input.end(), work.begin());
        transform (work.data());
        // Keeps the compiler from discarding the transform's result as unused.
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    }
}

void fftJuceAllBins (benchmark::State& state)
{
    juce::dsp::FFT fft (GUI::PowerSpectrum::order);
    transformOfOneBlock (state, [&] (float* data) { fft.performFrequencyOnlyForwardTransform (data, false); });
}

void fftJuceNonNegative (benchmark::State& state)
{
    juce::dsp::FFT fft (GUI::PowerSpectrum::order);
    // The true argument limits the output to the non-negative frequencies.
    transformOfOneBlock (state, [&] (float* data) { fft.performRealOnlyForwardTransform (data, true); });
}

#if HALVORA_USE_KISSFFT
void fftKiss (benchmark::State& state)
{
    // The configuration is allocated once, outside the loop. kiss_fftr writes N/2+1 complex bins
    // into a separate buffer, so its input is left untouched.
    auto* config = kiss_fftr_alloc (fftSize, 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> bins (fftSize / 2 + 1);
    transformOfOneBlock (state, [&] (float* data) { kiss_fftr (config, data, bins.data()); });
    kiss_fftr_free (config);
}
#endif

#if HALVORA_BENCH_FFTW
void fftFftw (benchmark::State& state)
{
    auto* in = fftwf_alloc_real (fftSize);
    auto* out = fftwf_alloc_complex (fftSize / 2 + 1);
    // FFTW_MEASURE spends time choosing a plan here, before timing. The plan is bound to in and
    // out, so each timed call copies the block into in, and that copy counts in the time.
    auto* plan = fftwf_plan_dft_r2c_1d (fftSize, in, out, FFTW_MEASURE);
    transformOfOneBlock (state, [&] (float* data)
                         {
                             std::copy (data, data + fftSize, in);
                             fftwf_execute (plan); });
    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}
#endif

void registerAll()
{
    // Registers a frame benchmark with manual time in milliseconds. The FFT benchmarks below skip
    // this step and are timed by the library's own clock, in microseconds.
    const auto add = [] (const char* name, auto function)
    { benchmark::RegisterBenchmark (name, function)->UseManualTime()->Unit (benchmark::kMillisecond); };

    add ("spectrumAnalysisBefore/8", [] (benchmark::State& s) { spectrumAnalysisBefore (s, 8); });
    add ("spectrumAnalysisBefore/64", [] (benchmark::State& s) { spectrumAnalysisBefore (s, 64); });
    add ("spectrumFullPaintBefore/8", [] (benchmark::State& s) { spectrumFullPaintBefore (s, 8); });
    add ("spectrumFullPaintBefore/64", [] (benchmark::State& s) { spectrumFullPaintBefore (s, 64); });
    add ("spectrumFrame/8", [] (benchmark::State& s) { spectrumFrame (s, 8); });
    add ("spectrumFrame/64", [] (benchmark::State& s) { spectrumFrame (s, 64); });
    add ("spectrumFrameLowPassMoving/8", [] (benchmark::State& s) { spectrumFrameLowPassMoving (s, 8); });
    add ("spectrumFrameLowPassMoving/64", [] (benchmark::State& s) { spectrumFrameLowPassMoving (s, 64); });
    add ("spectrumAnalysis/8", [] (benchmark::State& s) { spectrumAnalysis (s, 8); });
    add ("spectrumAnalysis/64", [] (benchmark::State& s) { spectrumAnalysis (s, 64); });
    add ("spectrumFullPaint/8", [] (benchmark::State& s) { spectrumFullPaint (s, 8); });
    add ("spectrumFullPaint/64", [] (benchmark::State& s) { spectrumFullPaint (s, 64); });
    // Each tab benchmark is registered twice: once with the suffix "Before" for Paint::before, and
    // once with no suffix for Paint::now.
    for (const auto& [suffix, paint] : { std::pair { "Before", Paint::before }, std::pair { "", Paint::now } })
    {
        const auto name = [suffix = juce::String (suffix)] (const char* base) { return (base + suffix).toStdString(); };
        // Copied into a plain variable, because lambdas cannot capture a structured binding under
        // C++17.
        const auto mode = paint;
        add (name ("manualTabMeterFrame").c_str(), [mode] (benchmark::State& s) { tabMeterFrame<GUI::ManualControlTab, GUI::ChCtrl> (s, mode); });
        add (name ("manualTabFullPaint").c_str(), [mode] (benchmark::State& s) { tabFullPaint<GUI::ManualControlTab> (s, mode); });
        add (name ("virtualTabMeterFrame").c_str(), [mode] (benchmark::State& s) { tabMeterFrame<GUI::VirtualPickupTab, GUI::VirtualCtrl> (s, mode); });
        add (name ("virtualTabFullPaint").c_str(), [mode] (benchmark::State& s) { tabFullPaint<GUI::VirtualPickupTab> (s, mode); });
    }

    benchmark::RegisterBenchmark ("fft/juceAllBins", fftJuceAllBins)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("fft/juceNonNegative", fftJuceNonNegative)->Unit (benchmark::kMicrosecond);
   #if HALVORA_USE_KISSFFT
    benchmark::RegisterBenchmark ("fft/kissfft", fftKiss)->Unit (benchmark::kMicrosecond);
   #endif
   #if HALVORA_BENCH_FFTW
    benchmark::RegisterBenchmark ("fft/fftw", fftFftw)->Unit (benchmark::kMicrosecond);
   #endif
}
} // namespace

int main (int argc, char** argv)
{
    // Must exist before any component is built, including the editor that geometry() builds below.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const auto sizeText = [] (juce::Rectangle<int> area) { return (juce::String (area.getWidth()) + " x " + juce::String (area.getHeight())).toStdString(); };
    // The first call to geometry(), which builds the editor before any benchmark runs.
    benchmark::AddCustomContext ("tab content in a 1350 x 1250 window", sizeText (geometry().tabContent));
    benchmark::AddCustomContext ("analyser in it", sizeText (geometry().analyser));
    benchmark::AddCustomContext ("cores", std::to_string (juce::SystemStats::getNumCpus()));

    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
