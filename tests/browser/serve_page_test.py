#!/usr/bin/env python3
"""The live preview page in a real browser: headless Chromium, driven by Selenium.

Usage: serve_page_test.py SERVER-COMMAND...   e.g. build/mavelo-widgets serve --port 0

Starts the server, reads its address from its first line, loads the page and checks that the
Lock Screen's screen reader elements are listed beside it in reading order and outlined on it
from the keyboard and the mouse, that an edit reaches the Lock Screen's picture, that a decode error is shown under the state editor
naming its key, and that a push shows in the timeline and can be clicked to show its state.
Then opens the page in eight tabs, more than a browser's six connections to one server,
and checks that every tab loads and sees a push; and that a page whose event stream the
server refuses sees it too.
Exits 77 (skipped) when Chromium, its driver or Selenium is missing, unless CI=true, where
that is a failure. MAVELO_SCREENSHOTS=DIR keeps screenshots at 1280 and 390 points wide.
"""
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SKIP = 77
WAIT = 60  # seconds; the machine may be busy compiling, the server built with sanitizers

NEW_NAME = "Squat & Lunge"
PUSHED_NAME = "Pushed Row"
FINISHED_NAME = "Cool-down"
CROWDED_NAME = "<b>Bulgarian</b> split squat with a pause at the bottom of every single repetition"


def missing_tools():
    missing = []
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        missing.append("chromium")
    if not shutil.which("chromedriver"):
        missing.append("chromium-driver")
    return missing


def start_server(command, folder):
    """The server and its base address, read from the first line it prints."""
    errors = open(os.path.join(folder, "server.stderr"), "wb")
    server = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.DEVNULL)
    lines = queue.Queue()

    def drain():  # keeps reading so the server never blocks on a full pipe
        for line in server.stdout:
            lines.put(line.decode("utf-8", "replace"))
        lines.put(None)

    threading.Thread(target=drain, daemon=True).start()
    try:
        first = lines.get(timeout=WAIT)
    except queue.Empty:
        first = None
    match = re.search(r"https?://[^\s/]+:\d+", first or "")
    if not match:
        stop_server(server)
        raise AssertionError(f"the server printed no address first, but {first!r}")
    return server, match.group(0)


def stop_server(server):
    """Stops the server as a terminal's owner would; it should end cleanly (under the
    sanitizers, with no error or leak reported on the way out)."""
    if server.poll() is None:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
            raise AssertionError("the server did not stop within 30 s of SIGTERM")
    if server.returncode != 0:
        raise AssertionError(f"the server stopped with status {server.returncode}")


def post(url, body, status=200):
    """The answer's JSON; its HTTP status must be `status`."""
    request = urllib.request.Request(url, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    try:
        with urllib.request.urlopen(request, timeout=WAIT) as answer:
            code, text = answer.status, answer.read()
    except urllib.error.HTTPError as refused:
        code, text = refused.code, refused.read()
    if code != status:
        raise AssertionError(f"{url}: {code}, not {status}: {text!r}")
    return json.loads(text)


def make_browser(folder, width):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or shutil.which("chromium-browser")
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     f"--user-data-dir={os.path.join(folder, 'profile')}", f"--window-size={width},1000",
                     "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=shutil.which("chromedriver"),
                      log_path=os.path.join(folder, "chromedriver.log"))
    return webdriver.Chrome(service=service, options=options)


# What the glyphs of an SVG draw: each use of a glyph (by its outline, not its id, since ids
# differ between pictures) with where it is placed, and any text kept as text. Equal for two
# pictures of the same text. Given no SVG text, the page's Lock Screen picture.
GLYPHS_SCRIPT = """
const root = arguments[0] === null
  ? document.querySelector('figure[data-presentation="lock-screen"] svg')
  : new DOMParser().parseFromString(arguments[0], 'image/svg+xml').documentElement;
if (!root) return null;
const out = [];
for (const use of root.querySelectorAll('use')) {
  const ref = (use.getAttribute('href') || use.getAttribute('xlink:href') || '').slice(1);
  const target = ref && root.querySelector('[id="' + CSS.escape(ref) + '"]');
  const shape = !target ? ref : [target, ...target.querySelectorAll('*')].map((e) => e.localName + ' ' +
    (e.getAttribute('d') || e.getAttribute('xlink:href') || e.getAttribute('href') || '')).join(';');
  out.push(shape + '@' + use.getAttribute('x') + ',' + use.getAttribute('y'));
}
for (const text of root.querySelectorAll('text')) out.push(text.textContent);
return out.join('|');
"""


class Page:
    def __init__(self, driver, base):
        from selenium.webdriver.support.ui import WebDriverWait

        self.driver = driver
        self.base = base
        self.wait = WebDriverWait(driver, WAIT)

    def find(self, css):
        from selenium.webdriver.common.by import By

        return self.driver.find_element(By.CSS_SELECTOR, css)

    def finds(self, css):
        from selenium.webdriver.common.by import By

        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def lock_screen_glyphs(self):
        return self.driver.execute_script(GLYPHS_SCRIPT, None)

    def glyphs_of(self, svg_text):
        return self.driver.execute_script(GLYPHS_SCRIPT, svg_text)

    def render(self, state, presentation=None):
        """The server's answer for this state with the page's attributes and choices."""
        body = {"widget": "workout", "format": "svg", "state": state,
                "attributes": json.loads(self.find("#attributes").get_attribute("value"))}
        if presentation:
            body["presentation"] = presentation
        for key, css in (("locale", "#locale"), ("appearance", "#appearance"), ("textSize", "#text-size")):
            value = self.find(css).get_attribute("value")
            if value:
                body[key] = value
        return post(self.base + "/api/render", body)

    def expected_lock_screen(self, state):
        """The glyphs of the Lock Screen as the server draws this state."""
        return self.glyphs_of(self.render(state, "lock-screen")["presentations"][0]["svg"])

    def type_state(self, text):
        from selenium.webdriver.common.keys import Keys

        editor = self.find("#state")
        editor.click()
        editor.send_keys(Keys.CONTROL, "a")
        editor.send_keys(Keys.DELETE)
        editor.send_keys(text)

    def wait_until(self, what, condition):
        try:
            return self.wait.until(lambda _: condition())
        except Exception as e:
            raise AssertionError(f"timed out waiting for {what}") from e


# From an edit (one input event) to the new pictures in the page, in milliseconds: the
# page's wait for typing to pause, the request, the answer and its insertion; and the
# request's own time, which a busy machine stretches most.
EDIT_TO_PICTURE_SCRIPT = """
const done = arguments[arguments.length - 1];
const editor = document.getElementById('state');
const pictures = document.getElementById('pictures');
const state = JSON.parse(editor.value);
const times = [];
const once = (n) => {
  if (n === 0) return done(times);
  const started = performance.now();
  performance.clearResourceTimings();
  const observer = new MutationObserver(() => {
    observer.disconnect();
    const request = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/render')).pop();
    times.push([performance.now() - started, request ? request.duration : NaN]);
    setTimeout(() => once(n - 1), 20);
  });
  observer.observe(pictures, { childList: true });
  state.elapsedSeconds = (state.elapsedSeconds || 0) + 1;
  editor.value = JSON.stringify(state, null, 2);
  editor.dispatchEvent(new Event('input'));
};
once(20);
"""


def report_edit_to_picture(driver):
    driver.set_script_timeout(120)
    measured = driver.execute_async_script(EDIT_TO_PICTURE_SCRIPT)
    for what, times in (("edit to picture", [m[0] for m in measured]),
                        ("of which the render request", [m[1] for m in measured])):
        times.sort()
        print(f"{what} over {len(times)} edits: min {times[0]:.0f} ms, "
              f"median {times[len(times) // 2]:.0f} ms, max {times[-1]:.0f} ms")


# Where an element's outline sits on the Lock Screen's picture, in the picture's points, and
# whether it shows.
OUTLINE_SCRIPT = """
const figure = document.querySelector('figure[data-presentation="lock-screen"]');
const svg = figure.querySelector('svg'), outline = figure.querySelector('.outline');
if (!svg || !outline) return null;
const picture = svg.getBoundingClientRect(), box = outline.getBoundingClientRect();
const points = picture.width / arguments[0];
return { shown: !outline.hidden && box.width > 0, number: outline.textContent, x: (box.left - picture.left) / points,
         y: (box.top - picture.top) / points, width: box.width / points, height: box.height / points };
"""


def check_elements(page, state):
    """Beside the Lock Screen, what a screen reader visits, in its order, as /api/render gives
    it; an entry reached with the keyboard, or hovered, outlines its element on the picture."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    answer = page.render(state, "lock-screen")["presentations"][0]
    elements = answer["accessibility"]
    labels = [e["label"] for e in elements]
    # Reading order: the brand's symbol and name first, the action link last.
    assert labels[:2] == ["figure strengthtraining traditional", "Mavelo"], labels
    assert elements[-1]["traits"] == ["link"] and labels[-1] == "Log Set", elements[-1]
    entries_css = 'figure[data-presentation="lock-screen"] .elements li'
    page.wait_until("the Lock Screen's elements", lambda: len(page.finds(entries_css)) == len(elements))
    entries = page.finds(entries_css)
    listed = [tuple(li.find_element(By.CSS_SELECTOR, css).text for css in (".order", ".traits", ".label"))
              for li in entries]
    assert listed == [(str(n + 1), ", ".join(e["traits"]), f"\u201c{e['label']}\u201d")
                      for n, e in enumerate(elements)], listed

    def outlined(number):
        box = page.driver.execute_script(OUTLINE_SCRIPT, answer["width"])
        frame = elements[number - 1]["frame"]
        return box and box["shown"] and box["number"] == str(number) and all(
            abs(box[k] - frame[k]) <= 1 for k in ("x", "y", "width", "height"))

    # The keyboard reaches every entry: Tab from the first focuses the second and outlines it.
    page.driver.execute_script("arguments[0].focus()", entries[0])
    ActionChains(page.driver).send_keys(Keys.TAB).perform()
    assert page.driver.switch_to.active_element == entries[1]
    page.wait_until("the second element outlined", lambda: outlined(2))
    # Hovering another entry outlines that one, the link cut by the Lock Screen's edge too;
    # leaving it goes back to the entry focused.
    ActionChains(page.driver).move_to_element(entries[-1]).perform()
    page.wait_until("the link outlined", lambda: outlined(len(elements)))
    ActionChains(page.driver).move_to_element(page.find("h1")).perform()
    page.wait_until("the focused element outlined again", lambda: outlined(2))
    page.driver.execute_script("document.activeElement.blur()")
    page.wait_until("no outline", lambda: not page.driver.execute_script(OUTLINE_SCRIPT, answer["width"])["shown"])


def check_page(page, shots):
    driver = page.driver
    driver.get(page.base + "/")
    assert driver.execute_script("return document.documentElement.lang") == "en"
    page.wait_until("the Lock Screen picture", page.lock_screen_glyphs)
    sample = json.loads(page.find("#state").get_attribute("value"))
    assert sample.get("currentExerciseName"), f"the state editor holds no workout sample: {sample}"
    for css in ("#widget", "#locale", "#appearance", "#text-size", "#attributes", "#state"):
        assert page.finds(f'label[for="{css[1:]}"]'), f"{css} has no label"
    names = [f.get_attribute("data-presentation") for f in page.finds("figure[data-presentation]")]
    assert "lock-screen" in names and len(names) >= 4, f"presentations shown: {names}"
    check_elements(page, sample)
    if shots:
        driver.save_screenshot(os.path.join(shots, "serve-1280.png"))

    # An edit reaches the Lock Screen: its glyphs become those of the new name's picture.
    before = page.lock_screen_glyphs()
    edited = dict(sample, currentExerciseName=NEW_NAME)
    expected = page.expected_lock_screen(edited)
    assert expected != before, "a new exercise name should change the Lock Screen"
    page.type_state(json.dumps(edited, indent=2))
    page.wait_until(f"{NEW_NAME!r} on the Lock Screen", lambda: page.lock_screen_glyphs() == expected)
    assert page.find("#state-error").text == ""

    # A chooser's value goes with the request: a larger text size draws other glyphs.
    from selenium.webdriver.support.ui import Select

    Select(page.find("#text-size")).select_by_value("AX3")
    larger = page.expected_lock_screen(edited)
    assert larger != expected, "AX3 should draw the Lock Screen's text larger"
    page.wait_until("the Lock Screen at AX3", lambda: page.lock_screen_glyphs() == larger)
    Select(page.find("#text-size")).select_by_value("large")
    page.wait_until("the Lock Screen at large", lambda: page.lock_screen_glyphs() == expected)

    # Every finding is listed under its picture as text (markup in a state stays text) and
    # marked on the picture where it has a place.
    crowded = dict(edited, currentExerciseName=CROWDED_NAME, currentSetTarget=CROWDED_NAME)
    answer = page.render(crowded)
    page.type_state(json.dumps(crowded, indent=2))
    page.wait_until("the crowded state's pictures", lambda: page.lock_screen_glyphs() == page.glyphs_of(
        answer["presentations"][[p["presentation"] for p in answer["presentations"]].index("lock-screen")]["svg"]))
    assert any(p["findings"] for p in answer["presentations"]), "a crowded state should lose something"
    for p in answer["presentations"]:
        figure = f'figure[data-presentation="{p["presentation"]}"]'
        listed = [li.get_attribute("textContent") for li in page.finds(figure + " .findings li")]
        assert len(listed) == len(p["findings"]) and all(
            entry.endswith(f["message"]) and f["kind"] in entry for entry, f in zip(listed, p["findings"])), (
            listed, p["findings"])
        marks = len(page.finds(figure + " .mark"))
        assert marks == sum(1 for f in p["findings"] if "frame" in f), (p["presentation"], marks)
    assert not page.finds("#pictures b"), "a finding's text was inserted as markup"
    page.type_state(json.dumps(edited, indent=2))
    page.wait_until(f"{NEW_NAME!r} again", lambda: page.lock_screen_glyphs() == expected)

    # A record that does not decode, or is not JSON: the error under the state editor names the
    # key, kind and place in the editor's own text (the text goes as typed: "1.0" is not a whole
    # number to the decoder, whatever JavaScript makes of it), and the last good pictures stay.
    wrong_type = json.dumps(dict(edited, elapsedSeconds="twelve"), indent=2)
    cases = [  # what is typed, what the error says
        (wrong_type, ("elapsedSeconds: wrong type (line 2, column 21)", "expected a whole number")),
        (wrong_type.replace('"twelve"', "1.0"), ("elapsedSeconds: number does not fit (line 2, column 21)",)),
        ('{"elapsedSeconds": 12,', ("malformed (line 1, column 23)",)),
    ]
    for typed, said in cases:
        page.type_state(typed)
        page.wait_until(f"the error {said[0]!r}", lambda: said[0] in page.find("#state-error").text)
        error = page.find("#state-error").text
        assert all(part in error for part in said), error
        assert page.find("#state").get_attribute("aria-invalid") == "true"
        assert page.lock_screen_glyphs() == expected, "the last good Lock Screen should stay"
        if shots and typed is wrong_type:
            driver.save_screenshot(os.path.join(shots, "serve-1280-error.png"))

    # Pushes arrive in the timeline, newest first, each with its sequence number, widget and
    # verdict; those that leave a state on screen (applied, ended) show it when clicked.
    page.wait_until("the event stream", lambda: page.find("#connection").text == "listening")
    pushed = dict(sample, currentExerciseName=PUSHED_NAME, elapsedSeconds=900)
    finished = dict(sample, currentExerciseName=FINISHED_NAME, elapsedSeconds=1800)
    stream = [  # timestamp, event, state, what the timeline says, the HTTP status
        (1767225600, "update", pushed, "applied", 200),
        (1767225500, "update", sample, "ignored as older", 200),
        ("soon", "update", sample, "rejected", 422),
        (1767225700, "end", finished, "ended", 200),
        (1767225800, "update", sample, "after the end", 409),
    ]
    lines = []
    for timestamp, event, state, _, status in stream:
        verdict = post(page.base + "/push/workout",
                       {"aps": {"timestamp": timestamp, "event": event, "content-state": state}}, status)
        lines.append(verdict["line"])
    page.wait_until("the pushes in the timeline", lambda: len(page.finds("#timeline li")) == len(stream))
    entries = [li.text for li in page.finds("#timeline li")]
    for (_, _, _, said, _), line, entry in zip(stream, lines, reversed(entries)):
        assert entry.startswith(f"#{line}\nworkout\n{said}\n"), (said, entry)
    buttons = page.finds("#timeline li button")
    assert len(buttons) == 2, "only the applied and ended entries can be shown"
    for button, state in ((buttons[1], pushed), (buttons[0], finished)):
        expected = page.expected_lock_screen(state)
        button.click()
        page.wait_until(f"{state['currentExerciseName']!r} on the Lock Screen",
                        lambda: page.lock_screen_glyphs() == expected)
        assert json.loads(page.find("#state").get_attribute("value")) == state
        assert button.get_attribute("aria-pressed") == "true"
        assert page.find("#state-error").text == ""

    report_edit_to_picture(driver)

    if shots:
        driver.save_screenshot(os.path.join(shots, "serve-1280-push.png"))
        driver.set_window_size(390, 1000)
        time.sleep(0.5)
        driver.save_screenshot(os.path.join(shots, "serve-390.png"))
        driver.execute_script("document.getElementById('timeline-section').scrollIntoView()")
        driver.save_screenshot(os.path.join(shots, "serve-390-timeline.png"))
    # Nothing at 390 points wide asks for a sideways scroll.
    driver.set_window_size(390, 1000)
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    assert overflow <= 0, f"the page is {overflow} px wider than a 390 px window"

    # No script error along the way (a refused request is logged by the browser itself).
    problems = [e["message"] for e in driver.get_log("browser")
                if e["level"] == "SEVERE" and "Failed to load resource" not in e["message"]]
    assert not problems, problems


def hold_every_stream(base):
    """Event streams opened and left unread until the server refuses one: the sockets."""
    host, port = base.rsplit("/", 1)[1].rsplit(":", 1)
    held = []
    for _ in range(9):
        s = socket.create_connection((host, int(port)), timeout=WAIT)
        s.sendall(f"GET /events HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n".encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += s.recv(4096)
        if not answer.startswith(b"HTTP/1.1 200"):
            assert answer.startswith(b"HTTP/1.1 503"), answer
            s.close()
            return held
        held.append(s)
    raise AssertionError("the server took more than 8 event streams")


def check_tabs(page, tabs=8):
    """Eight tabs of the page: each loads, and each sees a push that arrives after."""
    driver = page.driver
    for _ in range(tabs - 1):
        driver.switch_to.new_window("tab")
        driver.get(page.base + "/")
    handles = driver.window_handles
    assert len(handles) == tabs, handles
    for n, handle in enumerate(handles):
        driver.switch_to.window(handle)
        page.wait_until(f"tab {n + 1}'s pictures", page.lock_screen_glyphs)
        page.wait_until(f"tab {n + 1}'s pushes", lambda: page.find("#connection").text == "listening")
    verdict = post(page.base + "/push/workout",
                   {"aps": {"timestamp": 1767229000, "event": "update", "content-state": {}}}, 422)
    for n, handle in enumerate(handles):
        driver.switch_to.window(handle)
        page.wait_until(f"push #{verdict['line']} in tab {n + 1}", lambda: any(
            li.text.startswith(f"#{verdict['line']}\n") for li in page.finds("#timeline li")))

    # With every stream the server takes held elsewhere, a page (another origin, so not one
    # that can share this browser's stream) is refused one, and polls.
    held = hold_every_stream(page.base)
    try:
        driver.switch_to.new_window("tab")
        driver.get(page.base.replace("127.0.0.1", "localhost") + "/")
        page.wait_until("the polling page's pictures", page.lock_screen_glyphs)
        page.wait_until("the page polling", lambda: page.find("#connection").text == "listening (polling)")
        verdict = post(page.base + "/push/workout",
                       {"aps": {"timestamp": 1767229100, "event": "update", "content-state": {}}}, 422)
        page.wait_until(f"push #{verdict['line']} in the polling page", lambda: any(
            li.text.startswith(f"#{verdict['line']}\n") for li in page.finds("#timeline li")))
    finally:
        for s in held:
            s.close()


def main():
    command = sys.argv[1:]
    if not command:
        print(__doc__, file=sys.stderr)
        return 64
    missing = missing_tools()
    if missing:
        message = "the browser test needs " + ", ".join(missing)
        if os.environ.get("CI") == "true":
            print("FAIL: " + message, file=sys.stderr)
            return 1
        print("SKIP: " + message)
        return SKIP
    shots = os.environ.get("MAVELO_SCREENSHOTS")
    with tempfile.TemporaryDirectory(prefix="mavelo-browser-") as folder:
        # Chromium keeps its caches and scratch files in here too, not in the home folder.
        for key in ("HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            os.environ[key] = folder
        server, base = start_server(command, folder)
        driver = None
        try:
            driver = make_browser(folder, 1280)
            check_page(Page(driver, base), shots)
            check_tabs(Page(driver, base))
            driver.quit()
            driver = None
            stop_server(server)
        except BaseException:
            if driver is not None:
                driver.quit()
            if server.poll() is None:
                server.kill()
                server.wait()
            with open(os.path.join(folder, "server.stderr"), "rb") as f:
                sys.stderr.write(f.read().decode("utf-8", "replace")[-4000:])
            raise
    print("serve page: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
