"""The web page in real headless Chromium, used through its own controls: pictures chosen with its file
chooser, its buttons clicked, its downloads compared with what `convert` writes for the same picture
and choices.

    page_test.py --page build/web --program PATH/ovrix-logo-converter --fixtures DIR --out DIR [TEST...]
"""

import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

# No compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webdriver  # noqa: E402
from webdriver import KEY_DOWN, KEY_ENTER, KEY_LEFT, KEY_RIGHT, KEY_SHIFT, KEY_SPACE, KEY_TAB, KEY_UP  # noqa: E402

ARGS = None
# The kinds the desktop's player program draws; the page says so.
PLAYED_BY_THE_DESKTOP = {'WMF', 'EMF', 'SVG'}
PLACEMENTS = {'actual': 0, 'fit': 1, 'fill': 2}
EXTENSIONS = {'raw': '.dat', 'c': '.c', 'png': '.png'}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server:
    """The page's folder on 127.0.0.1, as `scripts/web --serve` serves it."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.origin = f'http://127.0.0.1:{self.httpd.server_address[1]}'
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def fixture(*parts):
    return os.path.join(ARGS.fixtures, *parts)


def convert(picture, placement='actual', dither=False, format='raw', framing=(), colours=None):
    """What `convert` writes for the picture: (file name, bytes), or (None, its message)."""
    out = tempfile.mkdtemp(prefix='ovrix-convert-')
    try:
        command = [ARGS.program, 'convert', '-q', '--format', format, *framing]
        if placement != 'actual':
            command.append('--' + placement)
        if dither:
            command.append('--dither')
        if colours:
            command += ['--colours', colours]
        result = subprocess.run(command + ['-o', out + '/', '--', picture], capture_output=True, text=True)
        if result.returncode != 0:
            return None, result.stderr.strip()
        name, = os.listdir(out)
        with open(os.path.join(out, name), 'rb') as f:
            return name, f.read()
    finally:
        shutil.rmtree(out)


def device_convert(device, picture, placement='actual', format='raw', colours='truncate'):
    """What `convert --device DEVICE` writes for the picture (a built-in's name, or a profile file read
    from its folder, so that messages name it as the page does): (file name, bytes), or (None, its message
    after the command's name)."""
    out = tempfile.mkdtemp(prefix='ovrix-device-')
    folder = None
    if device.endswith('.toml'):
        folder, device = os.path.split(os.path.abspath(device))
    try:
        command = [ARGS.program, 'convert', '-q', '--device', device, '--format', format, '--colours', colours]
        if placement != 'actual':
            command.append('--' + placement)
        result = subprocess.run(command + ['-o', out + '/', '--', os.path.abspath(picture)], capture_output=True,
                                text=True, cwd=folder)
        if result.returncode != 0:
            return None, result.stderr.strip().split(': ', 1)[1]
        name, = os.listdir(out)
        with open(os.path.join(out, name), 'rb') as f:
            return name, f.read()
    finally:
        shutil.rmtree(out)


class PageTestCase(unittest.TestCase):
    """One browser and one server for the tests of a class."""

    query = ''
    width, height = 1280, 900

    @classmethod
    def setUpClass(cls):
        cls.server = Server(ARGS.page)
        cls.downloads = tempfile.mkdtemp(prefix='ovrix-downloads-')
        cls.browser = webdriver.Browser(cls.downloads, cls.width, cls.height)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.downloads, ignore_errors=True)

    def setUp(self):
        self.open(self.server.origin + '/index.html' + self.query)

    def open(self, url):
        self.browser.open(url)
        self.browser.wait('return document.body.dataset.ready === "true"')

    # The page's commands, each waited for to the end.
    def done_count(self):
        return int(self.browser.run('return Number(document.body.dataset.done || 0)'))

    def wait_done(self, before, timeout=60):
        self.browser.wait(f'return Number(document.body.dataset.done || 0) > {before}', timeout)

    def wait_idle(self, timeout=60):
        """Until every change asked for is shown: the page is not busy."""
        self.browser.wait('return document.body.dataset.ready === "true" && !document.body.classList.contains("busy")',
                          timeout)

    def message(self):
        return self.browser.run('return document.getElementById("message").textContent')

    def is_error(self):
        return self.browser.run('return document.getElementById("message").classList.contains("error")')

    def load(self, path):
        before = self.done_count()
        self.browser.send_keys(self.browser.find('#file'), os.path.abspath(path))
        self.wait_done(before)
        return self.message()

    def choose(self, placement='actual', dither=False, format='raw', colours=None):
        """Sets the choices through the page's controls, as a user clicks them."""
        radio = self.browser.find(f'input[name="placement"][value="{PLACEMENTS[placement]}"]')
        if not self.browser.run('return arguments[0].checked', {webdriver.ELEMENT: radio}):
            self.browser.click(radio)
        box = self.browser.find('#dither')
        if self.browser.run('return arguments[0].checked', {webdriver.ELEMENT: box}) != dither:
            self.browser.click(box)
        if colours:
            self.browser.click(self.browser.find(f'#colours option[value="{colours}"]'))
        self.browser.click(self.browser.find(f'#format option[value="{format}"]'))
        self.wait_idle()

    def clear_downloads(self):
        for name in os.listdir(self.downloads):
            os.unlink(os.path.join(self.downloads, name))

    def save(self, press=None):
        """Convert and Save, by a click or by the keys given; (file name, bytes) of the download."""
        self.clear_downloads()
        before = self.done_count()
        if press:
            self.browser.keys(*press)
        else:
            self.browser.click(self.browser.find('#convert'))
        self.wait_done(before)
        # Any warning follows on a line of its own.
        text = self.message().split('\n')[0]
        self.assertTrue(text.startswith('Saved '), text)
        name = text[len('Saved '):-1]
        return name, webdriver.wait_for_file(os.path.join(self.downloads, name))

    # The page at another size: a phone's, or the desktop's zoomed.
    def emulate(self, width, height, scale, mobile):
        self.browser.cdp('Emulation.setDeviceMetricsOverride',
                         {'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': mobile})

    def assert_fits(self, width):
        self.assertLessEqual(self.browser.run('return document.documentElement.scrollWidth'), width)
        for selector in ['#load', '#convert', '#box', '#preview', '#format', '#dither', '#device-colours',
                         '#rotate-right', '#flip-vertical', '#background', '#gamma-value', '#reset-colours']:
            right = self.browser.run(f'return document.querySelector("{selector}").getBoundingClientRect().right')
            self.assertLessEqual(right, width, selector)

    def assert_same_as_convert(self, picture, placement='actual', dither=False, format='raw', press=None,
                               framing=(), colours=None):
        expected_name, expected = convert(picture, placement, dither, format, framing, colours)
        self.assertIsNotNone(expected_name, expected)
        name, data = self.save(press)
        self.assertEqual(name, expected_name)
        self.assertEqual(len(data), len(expected))
        self.assertTrue(data == expected, f'{picture} {placement} dither={dither} {format} {framing} {colours}: the bytes differ')
        return data


class SameBytesTest(PageTestCase):
    def test_every_picture_at_actual_size(self):
        pictures = sorted(
            [fixture('bitmaps', f) for f in os.listdir(fixture('bitmaps')) if f.endswith('.bmp')] +
            [fixture('jpegs', f) for f in os.listdir(fixture('jpegs'))
             if f.endswith('.jpg') and f not in ('not_jpeg.jpg', 'empty.jpg')] +
            [fixture('icons', f) for f in os.listdir(fixture('icons'))] +
            [fixture('formats', f) for f in os.listdir(fixture('formats'))] +
            [fixture('extra', 'c440.jpg')])
        for kind in ['bitmaps', 'jpegs', 'icons', 'formats']:
            self.assertTrue(any(os.sep + kind + os.sep in p for p in pictures), kind)
        converted = 0
        for picture in pictures:
            with self.subTest(picture=os.path.basename(picture)):
                said = self.load(picture)
                kind = os.path.splitext(picture)[1][1:].upper().rstrip('Z')
                if kind in PLAYED_BY_THE_DESKTOP:
                    self.assertEqual(said, f'The web page does not read {kind} pictures: the desktop program reads them.')
                    continue
                expected_name, expected = convert(picture)
                if expected_name is None:
                    # Refused by convert: refused by the page, in the same words (which the command
                    # line may follow with a hint of its own).
                    self.assertTrue(said and expected.split(': ', 1)[1].startswith(said), (said, expected))
                    continue
                name, data = self.save()
                self.assertEqual(name, expected_name)
                self.assertTrue(data == expected, f'{picture}: the bytes differ')
                converted += 1
        self.assertGreater(converted, len(pictures) * 3 // 4)

    def test_each_way_of_reducing_colours(self):
        picture = fixture('jpegs', 'c420.jpg')
        self.load(picture)
        for colours in ['nearest', 'dither', 'ordered', 'truncate']:
            with self.subTest(colours=colours):
                self.choose('fit', colours=colours)
                self.assert_same_as_convert(picture, 'fit', colours=colours)

    def test_fit_fill_and_dither(self):
        for picture in [fixture('jpegs', 'c420.jpg'), fixture('jpegs', 'large.jpg'),
                        fixture('jpegs', 'grey.jpg'), fixture('bitmaps', 'v5_32.bmp'),
                        fixture('bitmaps', 'info24_small.bmp'), fixture('icons', 'alpha256.ico'),
                        fixture('formats', 'rgba8.png'), fixture('formats', 'lossy_alpha.webp'),
                        fixture('formats', 'transparent.gif'), fixture('formats', 'tiles.tif')]:
            self.load(picture)
            for placement in ['fit', 'fill', 'actual']:
                for dither in [True, False]:
                    with self.subTest(picture=os.path.basename(picture), placement=placement, dither=dither):
                        self.choose(placement, dither)
                        self.assert_same_as_convert(picture, placement, dither)

    def test_c_and_png_output(self):
        for picture, placement, dither in [(fixture('jpegs', 'c422.jpg'), 'actual', False),
                                           (fixture('icons', 'alpha.ico'), 'fit', True)]:
            self.load(picture)
            for format in ['c', 'png']:
                with self.subTest(picture=os.path.basename(picture), format=format):
                    self.choose(placement, dither, format)
                    self.assert_same_as_convert(picture, placement, dither, format)

    def test_refused_pictures_say_what_convert_says_and_keep_the_box(self):
        self.load(fixture('jpegs', 'c444.jpg'))
        box = self.browser.run('return document.getElementById("box").toDataURL()')
        picture = fixture('jpegs', 'not_jpeg.jpg')
        _, said = convert(picture)
        self.assertEqual(self.load(picture), said.split(': ', 1)[1])
        self.assertTrue(self.is_error())
        self.assertEqual(self.browser.run('return document.getElementById("box").toDataURL()'), box)
        self.assertEqual(self.load(fixture('extra', 'drawing.wmf')),
                         'The web page does not read WMF pictures: the desktop program reads them.')
        self.assertEqual(self.load(fixture('extra', 'drawing.svg')),
                         'The web page does not read SVG pictures: the desktop program reads them.')
        self.assertEqual(self.browser.run('return document.getElementById("box").toDataURL()'), box)
        # The box still holds the last picture shown, and converts as it did.
        self.assert_same_as_convert(fixture('jpegs', 'c444.jpg'))

    def test_a_jpeg_that_fails_to_decode_leaves_the_box_empty_and_saves_it(self):
        # As in the window: an empty JPEG replaces the picture and fails when it is drawn; the box is
        # then empty, and Convert and Save saves the empty box's logo (which convert makes of an empty
        # bitmap), though convert itself refuses the JPEG.
        self.load(fixture('jpegs', 'c444.jpg'))
        picture = fixture('jpegs', 'empty.jpg')
        self.assertEqual(self.load(picture), 'JPEG error #42: Empty input file.')
        self.assertTrue(self.is_error())
        self.assertEqual(self.browser.run('return document.getElementById("box").getAttribute("aria-label")'),
                         'Image box, empty')
        self.assertFalse(self.browser.run('return document.getElementById("convert").disabled'))
        self.assertIsNone(convert(picture)[0])
        empty_box = os.path.join(self.downloads, '..', 'ovrix-empty-box')
        os.makedirs(empty_box, exist_ok=True)
        open(os.path.join(empty_box, 'empty.bmp'), 'wb').close()
        try:
            _, logo = convert(os.path.join(empty_box, 'empty.bmp'))
            self.assertEqual(self.save(), ('empty.dat', logo))
            # Its choices count as for any box: fitted, dithered, on black, as C source.
            self.choose('fit', True, 'c')
            self.browser.click(self.browser.find('#background option[value="black"]'))
            self.wait_idle()
            self.assertEqual(self.message(), 'JPEG error #42: Empty input file.')
            _, logo = convert(os.path.join(empty_box, 'empty.bmp'), 'fit', True, 'c', ['--background', 'black'])
            name, data = self.save()
            self.assertEqual(name, 'empty.c')
            self.assertEqual(data.replace(b'empty.jpg', b'empty.bmp'), logo)
        finally:
            shutil.rmtree(empty_box)

    def test_a_cut_short_jpeg_warns_in_the_words_of_convert(self):
        picture = fixture('jpegs', 'c420_cut.jpg')
        out = tempfile.mkdtemp(prefix='ovrix-convert-')
        try:
            result = subprocess.run([ARGS.program, 'convert', '-o', out + '/', picture], capture_output=True,
                                    text=True)
        finally:
            shutil.rmtree(out)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stderr.startswith(picture + ': warning: '), result.stderr)
        warning = 'c420_cut.jpg' + result.stderr.strip()[len(picture):]
        self.assertEqual(self.load(picture), warning)
        self.assertFalse(self.is_error())
        self.assert_same_as_convert(picture)
        self.assertEqual(self.message(), 'Saved c420_cut.dat.\n' + warning)
        # A whole picture says nothing more.
        self.assertEqual(self.load(fixture('jpegs', 'c420.jpg')), 'c420.jpg is in the box.')
        self.save()
        self.assertEqual(self.message(), 'Saved c420.dat.')

    def test_convert_and_save_waits_for_a_picture(self):
        self.assertFalse(self.browser.run('return document.getElementById("load").disabled'))
        self.assertTrue(self.browser.run('return document.getElementById("convert").disabled'))


class InputTest(PageTestCase):
    def put_file(self, event, path, name, mime):
        """A file dropped on the box or pasted, as the browser hands it to the page."""
        with open(path, 'rb') as f:
            data = base64.b64encode(f.read()).decode()
        before = self.done_count()
        self.browser.run('''
            const [event, data, name, mime] = arguments;
            const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
            const transfer = new DataTransfer();
            transfer.items.add(new File([bytes], name, { type: mime }));
            const target = document.getElementById('box');
            if (event === 'drop') {
                target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
                target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
            } else {
                document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
            }''', event, data, name, mime)
        self.wait_done(before)
        return self.message()

    def test_drop_a_file(self):
        picture = fixture('jpegs', 'progressive.jpg')
        self.assertEqual(self.put_file('drop', picture, 'progressive.jpg', 'image/jpeg'), 'progressive.jpg is in the box.')
        self.assert_same_as_convert(picture)

    def test_paste_a_copied_file_and_picture_data(self):
        picture = fixture('bitmaps', 'v5_24.bmp')
        self.assertEqual(self.put_file('paste', picture, 'v5_24.bmp', 'image/bmp'), 'v5_24.bmp is in the box.')
        self.assert_same_as_convert(picture)
        # Picture data has no name of its own: it is named by its type.
        picture = fixture('jpegs', 'c422.jpg')
        self.assertEqual(self.put_file('paste', picture, '', 'image/jpeg'), 'pasted.jpg is in the box.')
        expected_name, expected = convert(picture)
        name, data = self.save()
        self.assertEqual((name, data), ('pasted.dat', expected))

    def focused(self):
        return self.browser.run('return document.activeElement.id || document.activeElement.value')

    def assert_focus_visible(self):
        outline = self.browser.run('''const style = getComputedStyle(document.activeElement);
                                      return [style.outlineStyle, parseFloat(style.outlineWidth)];''')
        self.assertEqual(outline[0], 'solid', self.focused())
        self.assertGreaterEqual(outline[1], 2, self.focused())

    def test_keyboard_alone(self):
        # The box comes first: the arrow keys move the picture in it.
        self.browser.run('document.activeElement.blur()')
        self.browser.keys(KEY_TAB)
        self.assertEqual(self.focused(), 'box')
        self.assert_focus_visible()
        # The file chooser is the browser's own window; the picture comes in through it.
        picture = fixture('jpegs', 'c420.jpg')
        self.load(picture)
        self.browser.run('document.getElementById("box").focus()')
        self.browser.keys(KEY_RIGHT, KEY_RIGHT, KEY_DOWN)
        self.browser.keys(KEY_DOWN, modifier=KEY_SHIFT)
        self.wait_idle()
        order = ['load', 'convert', '0', 'reset-position', 'rotate-left', 'rotate-right', 'flip-horizontal',
                 'flip-vertical', 'auto-orient', 'background', 'brightness', 'brightness-value', 'contrast',
                 'contrast-value', 'gamma', 'gamma-value', 'reset-colours', 'dither', 'colours', 'device-colours',
                 'format']
        for expected in order:
            self.browser.keys(KEY_TAB)
            self.assertEqual(self.focused(), expected)
            self.assert_focus_visible()
            if expected == '0':
                self.browser.keys(KEY_DOWN)  # Fit in Box: the picture is placed again
                self.wait_idle()
                self.assertEqual(self.focused(), '1')
            elif expected == 'rotate-right':
                self.browser.keys(KEY_ENTER)
            elif expected == 'background':
                self.browser.keys(KEY_DOWN)  # Black
            elif expected == 'brightness':
                self.browser.keys(KEY_RIGHT, KEY_RIGHT)
            elif expected in ('dither', 'device-colours'):
                self.browser.keys(KEY_SPACE)
            elif expected == 'format':
                self.browser.keys(KEY_DOWN)  # C source
            self.wait_idle()
        self.assertEqual(self.browser.run('return document.getElementById("format").value'), 'c')
        # Back to Convert and Save, and Enter.
        for _ in range(len(order)):
            if self.focused() == 'convert':
                break
            self.browser.keys(KEY_TAB, modifier=KEY_SHIFT)
        self.assertEqual(self.focused(), 'convert')
        self.assert_same_as_convert(picture, 'fit', True, 'c', press=[KEY_ENTER],
                                    framing=['--offset', '2,11', '--rotate', '90', '--background', 'black',
                                             '--brightness', '2'])


class FramingTest(PageTestCase):
    def test_turn_background_and_colours(self):
        picture = fixture('jpegs', 'c422.jpg')
        self.load(picture)
        for button in ['rotate-right', 'rotate-right', 'rotate-left', 'flip-horizontal']:
            self.browser.click(self.browser.find('#' + button))
            self.wait_idle()
        self.browser.click(self.browser.find('#background option[value="white"]'))
        for name, value in [('brightness', '25'), ('contrast', '-10'), ('gamma', '1.5')]:
            field = self.browser.find(f'#{name}-value')
            self.browser.run('arguments[0].select()', {webdriver.ELEMENT: field})
            self.browser.send_keys(field, value + KEY_TAB)
            self.wait_idle()
        # Flipped left to right as shown, turned a quarter: top to bottom as the picture lies.
        self.assert_same_as_convert(picture, framing=['--rotate', '90', '--flip', 'v', '--background', 'white',
                                                      '--brightness', '25', '--contrast', '-10', '--gamma', '1.5'])
        # Another colour, and the adjustments reset.
        self.browser.click(self.browser.find('#background option[value="other"]'))
        self.browser.run("const input = document.getElementById('other-colour'); input.value = '#ff8000';"
                         "input.dispatchEvent(new Event('change', { bubbles: true }));")
        self.browser.click(self.browser.find('#reset-colours'))
        self.wait_idle()
        self.assert_same_as_convert(picture, framing=['--rotate', '90', '--flip', 'v', '--background', '#ff8000'])

    def box_pixels(self):
        """The box's rows, each a list of (r, g, b, a)."""
        data = self.browser.run("return Array.from(document.getElementById('box').getContext('2d')"
                                ".getImageData(0, 0, 176, 132).data);")
        pixels = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
        return [pixels[y * 176:(y + 1) * 176] for y in range(132)]

    def test_a_flip_mirrors_what_the_box_shows_in_any_order_of_clicks(self):
        # 132 x 176: turned a quarter, it fills the box exactly, so a flip then mirrors the whole box.
        picture = fixture('extra', 'tall.bmp')
        # Each click's turn of what is shown, as a matrix on (x, y) with y downwards.
        clicks = {'rotate-right': ((0, -1), (1, 0)), 'rotate-left': ((0, 1), (-1, 0)),
                  'flip-horizontal': ((-1, 0), (0, 1)), 'flip-vertical': ((1, 0), (0, -1))}

        def times(a, b):
            return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2)) for i in range(2))

        def options_for(turn):
            # convert mirrors the picture first, then turns it clockwise.
            identity = ((1, 0), (0, 1))
            for rotation in [0, 90, 180, 270]:
                for h in [False, True]:
                    for v in [False, True]:
                        m = identity
                        for _ in range(rotation // 90):
                            m = times(clicks['rotate-right'], m)
                        m = times(m, clicks['flip-horizontal'] if h else identity)
                        m = times(m, clicks['flip-vertical'] if v else identity)
                        if m == turn:
                            return ((['--rotate', str(rotation)] if rotation else []) + (['--flip', 'h'] if h else [])
                                    + (['--flip', 'v'] if v else []))

        for sequence in [['rotate-right', 'flip-horizontal'], ['flip-horizontal', 'rotate-right'],
                         ['rotate-left', 'flip-vertical', 'rotate-right', 'flip-horizontal'],
                         ['flip-vertical', 'rotate-right', 'flip-horizontal', 'rotate-right', 'flip-vertical'],
                         ['rotate-right', 'flip-horizontal', 'flip-vertical', 'rotate-right', 'rotate-right']]:
            with self.subTest(sequence=sequence):
                self.open(self.server.origin + '/index.html')
                self.load(picture)
                turn = ((1, 0), (0, 1))
                for click in sequence:
                    before = self.box_pixels()
                    self.browser.click(self.browser.find('#' + click))
                    self.wait_idle()
                    turn = times(clicks[click], turn)
                    if click.startswith('flip') and turn[0][0] == 0:
                        after = self.box_pixels()
                        mirrored = ([row[::-1] for row in before] if click == 'flip-horizontal' else before[::-1])
                        self.assertTrue(after == mirrored, f'{click} did not mirror the box')
                self.assert_same_as_convert(picture, framing=options_for(turn))

    def test_a_click_waits_for_the_work_in_progress(self):
        picture = fixture('jpegs', 'large.jpg')
        for choice, placement, framing in [('input[name="placement"][value="1"]', 'fit', []),
                                           ('#rotate-right', 'fit', ['--rotate', '90'])]:
            with self.subTest(choice=choice):
                self.load(picture)
                self.clear_downloads()
                before = self.done_count()
                # Both clicks at once: Convert and Save comes while the box is still being made.
                self.browser.run('document.querySelector(arguments[0]).click();'
                                 'document.getElementById("convert").click();', choice)
                self.wait_done(before + 1)
                expected_name, expected = convert(picture, placement, framing=framing)
                self.assertEqual(self.message(), f'Saved {expected_name}.')
                self.assertTrue(webdriver.wait_for_file(os.path.join(self.downloads, expected_name)) == expected)

    def test_follow_photo_orientation(self):
        # Off by default: the photo as stored. On: turned upright first, then as the buttons turn it.
        picture = fixture('extra', 'sideways.jpg')
        self.load(picture)
        stored = self.assert_same_as_convert(picture)
        self.browser.click(self.browser.find('#auto-orient'))
        self.wait_idle()
        upright = self.assert_same_as_convert(picture, framing=['--auto-orient'])
        self.assertNotEqual(stored, upright)
        self.browser.click(self.browser.find('#rotate-right'))
        self.wait_idle()
        self.assert_same_as_convert(picture, framing=['--auto-orient', '--rotate', '90'])

    def drag(self, dx, dy):
        box = self.browser.find('#box')
        self.browser.command('POST', '/actions', {'actions': [{
            'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
            'actions': [{'type': 'pointerMove', 'origin': {webdriver.ELEMENT: box}, 'x': 0, 'y': 0},
                        {'type': 'pointerDown', 'button': 0},
                        {'type': 'pointerMove', 'origin': 'pointer', 'x': dx // 2, 'y': dy // 2, 'duration': 100},
                        {'type': 'pointerMove', 'origin': 'pointer', 'x': dx - dx // 2, 'y': dy - dy // 2,
                         'duration': 100},
                        {'type': 'pointerUp', 'button': 0}]}]})
        self.browser.command('DELETE', '/actions')
        self.wait_idle()

    def test_move_by_dragging_and_by_keys(self):
        picture = fixture('bitmaps', 'core24.bmp')
        self.load(picture)
        self.choose('fit')
        self.drag(30, -20)
        self.assert_same_as_convert(picture, 'fit', framing=['--offset', '30,-20'])
        self.browser.run('document.getElementById("box").focus()')
        self.browser.keys(KEY_LEFT, KEY_LEFT, KEY_LEFT)
        self.browser.keys(KEY_UP, modifier=KEY_SHIFT)
        self.wait_idle()
        self.assert_same_as_convert(picture, 'fit', framing=['--offset', '27,-30'])
        self.browser.click(self.browser.find('#reset-position'))
        self.wait_idle()
        self.assert_same_as_convert(picture, 'fit')
        # A new picture starts at the placement's own position.
        self.drag(-15, 5)
        other = fixture('jpegs', 'small.jpg')
        self.load(other)
        self.assert_same_as_convert(other, 'fit')

    def test_device_colours_show_the_logo_and_save_the_same_bytes(self):
        picture = fixture('formats', 'rgba8.png')
        self.load(picture)
        self.choose('fill', True)
        plain = self.browser.run('return document.getElementById("box").toDataURL()')
        self.browser.click(self.browser.find('#device-colours'))
        self.wait_idle()
        logo = self.assert_same_as_convert(picture, 'fill', True)
        pixels = self.browser.run("return Array.from(document.getElementById('box').getContext('2d')"
                                  ".getImageData(0, 0, 176, 132).data);")
        device = []
        for byte in logo[:176 * 132]:
            device += [((byte >> 5) * 255 + 3) // 7, (((byte >> 2) & 7) * 255 + 3) // 7, (byte & 3) * 85, 255]
        self.assertTrue(pixels == device, 'the box does not show the device colours of the logo')
        self.browser.click(self.browser.find('#device-colours'))
        self.wait_idle()
        self.assertEqual(self.browser.run('return document.getElementById("box").toDataURL()'), plain)


class DeviceTest(PageTestCase):
    def choose_device(self, name):
        """Picks the device `name` in the page's list, as a user does."""
        value = self.browser.run('return [...document.querySelectorAll("#device option")]'
                                 '.find((o) => o.textContent.startsWith(arguments[0] + " ")).value', name)
        self.browser.click(self.browser.find(f'#device option[value="{value}"]'))
        self.wait_idle()

    def device_shown(self):
        return self.browser.run('const list = document.getElementById("device");'
                                'return list.options[list.selectedIndex].textContent')

    def canvas_size(self, selector):
        return tuple(self.browser.run(f'const c = document.querySelector("{selector}"); return [c.width, c.height]'))

    def canvas_pixels(self, selector):
        return self.browser.run(f'const c = document.querySelector("{selector}");'
                                "return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);")

    def assert_same_as_pipeline(self, device, picture, placement='actual', format='raw', colours='truncate'):
        expected_name, expected = device_convert(device, picture, placement, format, colours)
        self.assertIsNotNone(expected_name, expected)
        name, data = self.save()
        self.assertEqual(name, expected_name)
        self.assertEqual(len(data), len(expected))
        self.assertTrue(data == expected, f'{device} {picture} {placement} {format} {colours}: the bytes differ')
        return data

    def load_profile(self, path):
        before = self.done_count()
        self.browser.send_keys(self.browser.find('#profile'), os.path.abspath(path))
        self.wait_done(before)
        self.wait_idle()
        return self.message()

    def test_the_built_in_devices_in_their_order_the_logo_s_own_first(self):
        options = self.browser.run('return [...document.querySelectorAll("#device option")].map((o) => o.textContent)')
        self.assertEqual(options[0], 'ovrix — 176 × 132, rgb332')
        self.assertIn('ili9341-240x320 — 240 × 320, rgb565', options)
        self.assertIn('ssd1306-128x64 — 128 × 64, mono', options)
        self.assertEqual(self.device_shown(), options[0])
        self.assertEqual(self.canvas_size('#box'), (176, 132))
        # By the keyboard: after the logo's choices, the list, then its button; a key picks the next device.
        self.browser.run('document.getElementById("format").focus()')
        self.browser.keys(KEY_TAB)
        self.assertEqual(self.browser.run('return document.activeElement.id'), 'device')
        self.browser.keys(KEY_DOWN)
        self.wait_idle()
        self.assertEqual(self.device_shown(), options[1])
        self.assertEqual(self.canvas_size('#box'), (128, 160))
        self.browser.keys(KEY_TAB)
        self.assertEqual(self.browser.run('return document.activeElement.id'), 'load-profile')

    def test_a_device_s_box_conversion_and_downloads(self):
        # Larger than the box either way: read only as far as each box shows it.
        picture = fixture('jpegs', 'large.jpg')
        self.load(picture)
        self.choose_device('ili9341-240x320')
        self.assertEqual(self.canvas_size('#box'), (240, 320))
        self.assertEqual(self.canvas_size('#preview'), (240, 320))
        self.assertEqual(self.browser.run('return document.getElementById("box").getBoundingClientRect().width'), 242)
        logo = self.assert_same_as_pipeline('ili9341-240x320', picture)
        self.assertEqual(len(logo), 240 * 320 * 2)
        # The preview: the logo's bytes as the device shows them (big-endian RGB565).
        self.assertTrue(self.canvas_pixels('#preview') == rgb565_colours(logo), 'the preview is not the logo')
        self.choose('fill', True, 'c')
        self.assert_same_as_pipeline('ili9341-240x320', picture, 'fill', 'c', 'dither')
        self.choose('fit', False, 'png', 'ordered')
        self.assert_same_as_pipeline('ili9341-240x320', picture, 'fit', 'png', 'ordered')
        # Show Device Colours: the box shows the logo's colours.
        self.choose('fit', True, 'raw')
        self.browser.click(self.browser.find('#device-colours'))
        self.wait_idle()
        logo = self.assert_same_as_pipeline('ili9341-240x320', picture, 'fit', 'raw', 'dither')
        self.assertTrue(self.canvas_pixels('#box') == rgb565_colours(logo), 'the box does not show the logo')
        # A mono device with its pages of eight rows, then the logo's own device again, as convert makes it.
        self.browser.click(self.browser.find('#device-colours'))
        self.choose_device('ssd1306-128x64')
        self.assertEqual(self.canvas_size('#box'), (128, 64))
        self.assert_same_as_pipeline('ssd1306-128x64', picture, 'fit', 'raw', 'dither')
        self.choose_device('ovrix')
        self.assertEqual(self.canvas_size('#box'), (176, 132))
        self.assertEqual(self.browser.run('return document.getElementById("box").getBoundingClientRect().width'), 176)
        self.assert_same_as_convert(picture, 'fit', True)

    def test_a_jpeg_that_fails_to_decode_saves_the_device_s_empty_box(self):
        self.choose_device('ili9341-240x320')
        self.assertEqual(self.load(fixture('jpegs', 'empty.jpg')), 'JPEG error #42: Empty input file.')
        self.assertEqual(self.canvas_size('#box'), (240, 320))
        # Saved as the box shows it: the logo the pipeline makes of an empty bitmap for the device.
        folder = tempfile.mkdtemp(prefix='ovrix-empty-box-')
        self.addCleanup(shutil.rmtree, folder)
        empty = os.path.join(folder, 'empty.bmp')
        open(empty, 'wb').close()
        for format in ['raw', 'png']:
            with self.subTest(format=format):
                self.choose('fit', True, format)
                _, logo = device_convert('ili9341-240x320', empty, 'fit', format, 'dither')
                self.assertEqual(self.save(), ('empty' + EXTENSIONS[format], logo))

    def test_profiles_refused_and_accepted(self):
        folder = tempfile.mkdtemp(prefix='ovrix-profiles-')
        self.addCleanup(shutil.rmtree, folder)
        picture = fixture('bitmaps', 'core24.bmp')
        self.load(picture)
        self.choose_device('st7735-128x160')
        options = self.browser.run('return document.querySelectorAll("#device option").length')
        box = self.browser.run('return document.getElementById("box").toDataURL()')
        for name, text, starts in [
                ('wide.toml', 'name = "wide"\nwidth = 5000\nheight = 10\npixel = "rgb332"\n', 'wide.toml:2: "width"'),
                ('order.toml', 'name = "order"\nwidth = 10\nheight = 10\npixel = "rgb565"\n', 'order.toml: '),
                ('broken.toml', 'name = "broken\nwidth = 10\n', 'broken.toml:1: not valid TOML: ')]:
            with self.subTest(profile=name):
                path = os.path.join(folder, name)
                with open(path, 'w') as f:
                    f.write(text)
                expected_name, expected = device_convert(path, picture)
                self.assertIsNone(expected_name)
                self.assertTrue(expected.startswith(starts), expected)
                self.assertEqual(self.load_profile(path), expected)
                self.assertTrue(self.is_error())
                # The device stays as it was.
                self.assertTrue(self.device_shown().startswith('st7735-128x160 '))
                self.assertEqual(self.browser.run('return document.querySelectorAll("#device option").length'),
                                 options)
                self.assertEqual(self.canvas_size('#box'), (128, 160))
                self.assertEqual(self.browser.run('return document.getElementById("box").toDataURL()'), box)
                self.assert_same_as_pipeline('st7735-128x160', picture)
        # Wider than a phone: its box shrinks there, pixels still its own.
        path = os.path.join(folder, 'strip.toml')
        with open(path, 'w') as f:
            f.write('# A strip of 16 greys\nname = "strip"\nwidth = 400\nheight = 96\npixel = "gray4"\n'
                    'bit_order = "lsb"\nfile_size = 20000\n')
        self.assertEqual(self.load_profile(path), 'strip — 400 × 96, gray4 (strip.toml) is the device.')
        self.assertFalse(self.is_error())
        self.assertEqual(self.device_shown(), 'strip — 400 × 96, gray4 (strip.toml)')
        self.assertEqual(self.canvas_size('#box'), (400, 96))
        self.choose('fill', True)
        self.assertEqual(len(self.assert_same_as_pipeline(path, picture, 'fill', 'raw', 'dither')), 20000)
        # A fresh worker (the last one stopped by the time limit) reads the profile again.
        self.browser.run('fail("Stopped for the test.")')
        self.wait_idle()
        self.assert_same_as_pipeline(path, picture, 'fill', 'raw', 'dither')
        # Back to a built-in device and to the profile again.
        self.choose_device('st7735-128x160')
        self.assertEqual(self.canvas_size('#box'), (128, 160))
        self.choose_device('strip')
        self.assertEqual(self.canvas_size('#box'), (400, 96))
        self.assert_same_as_pipeline(path, picture, 'fill', 'raw', 'dither')

    def test_layout_with_a_device(self):
        os.makedirs(ARGS.out, exist_ok=True)
        picture = fixture('jpegs', 'c444.jpg')
        self.load(picture)
        self.choose_device('ili9341-240x320')
        self.choose('fit', True)
        self.save()
        self.assert_fits(1280)
        # The whole page, the device's choices at its foot.
        self.emulate(1280, self.browser.run('return document.documentElement.scrollHeight'), 1, False)
        self.browser.screenshot(os.path.join(ARGS.out, 'page-device-desktop.png'))
        self.emulate(360, 780, 2, True)
        self.assert_fits(360)
        for selector in ['#device', '#load-profile']:
            right = self.browser.run(f'return document.querySelector("{selector}").getBoundingClientRect().right')
            self.assertLessEqual(right, 360, selector)
        # Pixel for pixel, box and preview: 240 pixels and their border fit a phone's width.
        for selector in ['#box', '#preview']:
            self.assertEqual(self.browser.run(f'return document.querySelector("{selector}").getBoundingClientRect().width'),
                             242)
        self.emulate(360, self.browser.run('return document.documentElement.scrollHeight'), 2, True)
        self.browser.screenshot(os.path.join(ARGS.out, 'page-device-phone.png'))
        self.browser.cdp('Emulation.clearDeviceMetricsOverride')


def rgb565_colours(logo):
    """The RGBA pixels a device shows for big-endian RGB565 bytes."""
    pixels = []
    for i in range(0, len(logo), 2):
        code = logo[i] << 8 | logo[i + 1]
        pixels += [((code >> 11) * 255 + 15) // 31, (((code >> 5) & 63) * 255 + 31) // 63, ((code & 31) * 255 + 15) // 31,
                   255]
    return pixels


class TimeLimitTest(PageTestCase):
    # A short limit, so that a picture of far more work than the box shows runs over it.
    query = '?limit=200'

    def test_a_runaway_picture_is_stopped_and_the_page_goes_on(self):
        first = fixture('bitmaps', 'core24.bmp')
        self.load(first)
        self.choose('fit')
        box = self.browser.run('return document.getElementById("box").toDataURL()')
        self.load(fixture('extra', 'slow.jpg'))
        self.assertEqual(self.message(),
                         'Stopped: the picture took longer than 0.2 seconds. The page is ready for another picture.')
        self.assertTrue(self.is_error())
        self.assertEqual(self.browser.run('return document.getElementById("box").toDataURL()'), box)
        # A fresh worker takes the next picture.
        picture = fixture('jpegs', 'small.jpg')
        self.assertEqual(self.load(picture), 'small.jpg is in the box.')
        self.assert_same_as_convert(picture, 'fit')


class PrivacyTest(PageTestCase):
    def requests(self):
        events = [entry['message'] for entry in self.browser.log('performance')]
        return [e for e in events if '"Network.requestWillBeSent"' in e]

    def test_no_request_leaves_the_page(self):
        self.requests()  # the log so far: the page's own files
        picture = fixture('jpegs', 'c420.jpg')
        self.load(picture)
        self.choose('fill', True, 'png')
        self.assert_same_as_convert(picture, 'fill', True, 'png')
        urls = [json.loads(e)['message']['params']['request']['url'] for e in self.requests()]
        self.assertTrue(all(url.startswith(('blob:', 'data:')) for url in urls), urls)
        # The page's policy refuses connections outright, even to its own server.
        verdict = self.browser.run_async('''const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(() => done('fetched'), () => done('refused'));''',
                                         self.server.origin + '/index.html')
        self.assertEqual(verdict, 'refused')

    def test_the_page_opened_from_the_disk(self):
        self.open('file://' + os.path.abspath(os.path.join(ARGS.page, 'index.html')))
        picture = fixture('jpegs', 'odd.jpg')
        self.assertEqual(self.load(picture), 'odd.jpg is in the box.')
        self.assert_same_as_convert(picture)

    def test_the_page_says_pictures_stay_on_the_machine_and_what_it_reads(self):
        text = self.browser.run('return document.body.innerText')
        self.assertIn('Your pictures stay on this computer.', text)
        self.assertIn('Reads .bmp .jpg .jpeg .ico ', text)
        self.assertIn('; .wmf .emf ', text)


class LayoutTest(PageTestCase):
    def show_a_logo(self):
        self.load(fixture('jpegs', 'c444.jpg'))
        self.choose('fit', True)
        self.save()

    def test_desktop_phone_and_double_zoom(self):
        os.makedirs(ARGS.out, exist_ok=True)
        self.show_a_logo()
        self.assert_fits(1280)
        self.browser.run('window.scrollTo(0, 0)')
        self.browser.screenshot(os.path.join(ARGS.out, 'page-desktop.png'))
        # A phone 360 pixels wide, the whole page in the picture.
        self.emulate(360, 780, 2, True)
        self.assert_fits(360)
        self.emulate(360, self.browser.run('return document.documentElement.scrollHeight'), 2, True)
        self.browser.screenshot(os.path.join(ARGS.out, 'page-phone.png'))
        # The desktop window at 200 %: half as many CSS pixels, each twice the size.
        self.emulate(640, 450, 2, False)
        self.assert_fits(640)
        self.browser.screenshot(os.path.join(ARGS.out, 'page-zoom200.png'))
        self.browser.cdp('Emulation.clearDeviceMetricsOverride')


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--program', required=True)
    parser.add_argument('--fixtures', required=True)
    parser.add_argument('--out', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], '-v'] + rest)


if __name__ == '__main__':
    main()
