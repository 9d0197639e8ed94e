"""Times the web page on one picture in headless Chromium, as a user works it: the picture chosen with
the page's file chooser until the box shows it, then Convert and Save until the download is handed
to the browser (and until it is on the disk). Also the worker's own time for each. Prints one line
per measure: NAME MEDIAN_MS MIN_MS.

    bench_page.py PAGE_FOLDER PICTURE RUNS
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

# No compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webdriver  # noqa: E402
from page_test import Server  # noqa: E402


def main():
    page, picture, runs = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
    server = Server(page)
    downloads = tempfile.mkdtemp(prefix='ovrix-bench-')
    browser = webdriver.Browser(downloads)
    times = {'load: the page, picture handed over to box painted': [], 'load: in the worker': [],
             'convert and save: the page, click to download handed to the browser': [],
             'convert and save: in the worker': [],
             'convert and save: click to the file on the disk, seen through WebDriver': []}
    done = 'return Number(document.body.dataset.done || 0)'
    try:
        browser.open(server.origin + '/index.html')
        browser.wait('return document.body.dataset.ready === "true"')
        name = os.path.splitext(os.path.basename(picture))[0] + '.dat'
        for run in range(runs + 1):  # the first run warms up
            before = browser.run(done)
            browser.send_keys(browser.find('#file'), picture)
            browser.wait(f'return Number(document.body.dataset.done || 0) > {before}', 120)
            for entry in os.listdir(downloads):
                os.unlink(os.path.join(downloads, entry))
            before = browser.run(done)
            clicked = time.perf_counter()
            browser.click(browser.find('#convert'))
            browser.wait(f'return Number(document.body.dataset.done || 0) > {before}', 120)
            webdriver.wait_for_file(os.path.join(downloads, name))
            saved = time.perf_counter()
            if run == 0:
                continue
            box = 'return document.getElementById("box").dataset.'
            preview = 'return document.getElementById("preview").dataset.'
            times['load: the page, picture handed over to box painted'].append(float(browser.run(box + 'milliseconds')))
            times['load: in the worker'].append(float(browser.run(box + 'workerMilliseconds')))
            times['convert and save: the page, click to download handed to the browser'].append(
                float(browser.run(preview + 'milliseconds')))
            times['convert and save: in the worker'].append(float(browser.run(preview + 'workerMilliseconds')))
            times['convert and save: click to the file on the disk, seen through WebDriver'].append(
                (saved - clicked) * 1000)
    finally:
        browser.close()
        server.close()
        shutil.rmtree(downloads, ignore_errors=True)
    for measure, values in times.items():
        print(f'{measure}\t{statistics.median(values):.1f}\t{min(values):.1f}')


if __name__ == '__main__':
    main()
