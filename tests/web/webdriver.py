"""Headless Chromium driven through its WebDriver (chromedriver), with Python's standard library only.

Browser(downloads) starts chromedriver and a fresh headless Chromium whose downloads go to the
folder given; the methods below are the few WebDriver commands the page's tests and benchmark use.
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'

# As root the sandbox cannot start; the rest keep Chromium from reaching for the network by itself
# (component updates, sync, field trials), which this machine refuses and a test must not do.
CHROMIUM_ARGS = [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--disable-extensions', '--no-default-browser-check',
    '--disable-features=Translate,OptimizationHints,MediaRouter', '--hide-scrollbars',
]

ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'


class WebDriverError(Exception):
    pass


def _free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Browser:
    def __init__(self, downloads, width=1280, height=900):
        self.downloads = downloads
        self.profile = tempfile.mkdtemp(prefix='ovrix-chromium-')
        self.port = _free_port()
        self.driver = subprocess.Popen([CHROMEDRIVER, f'--port={self.port}'], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.base = f'http://127.0.0.1:{self.port}'
        deadline = time.monotonic() + 20
        while True:
            try:
                self._call('GET', '/status')
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline:
                    self.driver.kill()
                    raise
                time.sleep(0.05)
        options = {
            'binary': CHROMIUM,
            'args': CHROMIUM_ARGS + [f'--user-data-dir={self.profile}', f'--window-size={width},{height}'],
            'prefs': {'download.default_directory': downloads, 'download.prompt_for_download': False,
                      'download.directory_upgrade': True, 'safebrowsing.enabled': False},
        }
        capabilities = {'browserName': 'chrome', 'goog:chromeOptions': options,
                        'goog:loggingPrefs': {'performance': 'ALL', 'browser': 'ALL'}}
        session = self._call('POST', '/session', {'capabilities': {'alwaysMatch': capabilities}})
        self.session = f'/session/{session["sessionId"]}'
        self.cdp('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=120) as reply:
                return json.load(reply)['value']
        except urllib.error.HTTPError as e:
            value = json.load(e)['value']
            raise WebDriverError(f'{value.get("error")}: {value.get("message")}') from None

    def command(self, method, path, body=None):
        return self._call(method, self.session + path, body)

    def close(self):
        try:
            self._call('DELETE', self.session)
        finally:
            self.driver.terminate()
            self.driver.wait(10)
            shutil.rmtree(self.profile, ignore_errors=True)

    # Chrome DevTools commands, through chromedriver.
    def cdp(self, command, params=None):
        return self.command('POST', '/goog/cdp/execute', {'cmd': command, 'params': params or {}})

    def open(self, url):
        self.command('POST', '/url', {'url': url})

    def run(self, script, *args):
        return self.command('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def run_async(self, script, *args):
        """Runs `script`, whose last argument is the callback that ends it with a value."""
        return self.command('POST', '/execute/async', {'script': script, 'args': list(args)})

    def find(self, css):
        return self.command('POST', '/element', {'using': 'css selector', 'value': css})[ELEMENT]

    def click(self, element):
        self.command('POST', f'/element/{element}/click', {})

    def send_keys(self, element, text):
        self.command('POST', f'/element/{element}/value', {'text': text})

    def keys(self, *keys, modifier=None):
        """Presses each key in turn (characters, or WebDriver's key codes such as KEY_TAB), with the
        modifier key held down throughout when one is given."""
        actions = []
        if modifier:
            actions.append({'type': 'keyDown', 'value': modifier})
        for key in keys:
            actions += [{'type': 'keyDown', 'value': key}, {'type': 'keyUp', 'value': key}]
        if modifier:
            actions.append({'type': 'keyUp', 'value': modifier})
        self.command('POST', '/actions', {'actions': [{'type': 'key', 'id': 'keyboard', 'actions': actions}]})
        self.command('DELETE', '/actions')

    def screenshot(self, path):
        with open(path, 'wb') as f:
            f.write(base64.b64decode(self.command('GET', '/screenshot')))

    def log(self, kind):
        return self.command('POST', '/se/log', {'type': kind})

    def wait(self, script, timeout=30, *args):
        """Runs `script` until it returns something true; returns that."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.run(script, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f'waited {timeout} s for: {script}')
            time.sleep(0.02)


KEY_TAB = '\ue004'
KEY_ENTER = '\ue007'
KEY_SPACE = ' '
KEY_SHIFT = '\ue008'
KEY_LEFT = '\ue012'
KEY_UP = '\ue013'
KEY_RIGHT = '\ue014'
KEY_DOWN = '\ue015'


def wait_for_file(path, timeout=30):
    """Waits until a download has finished arriving at `path` and returns its bytes."""
    deadline = time.monotonic() + timeout
    while True:
        if os.path.exists(path) and not os.path.exists(path + '.crdownload'):
            with open(path, 'rb') as f:
                data = f.read()
            if data:
                return data
        if time.monotonic() > deadline:
            raise TimeoutError(f'no download at {path}')
        time.sleep(0.02)
