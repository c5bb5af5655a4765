// The market's pages. The program hosts them and talks to them in two ways:
//  - the page sends a command by navigating to "app:<number>@<fields>", each field
//    percent-encoded (the program decodes the text once): 1001 download (and go on after a
//    pause), 1002 flash, 1003 pause;
//  - the program calls downSoft("URL@title@description@version@n1@n2@n3@filetime") for
//    every download: progress (bytes, length of the current response, bytes/s), completed
//    (1,1,1), failed (-1,1,1), or stopped and unfinished (-2, bytes kept, whole length or 0).
'use strict';

var KfMarket = (function () {
  var CATALOGUE = '../../catalogue.json';
  var ROWS_PER_PAGE = 6;

  // What the page knows, also read back by the program's tests.
  var state = { ready: false, error: '', reports: [], rows: {}, order: [], page: 0 };

  // "@" separates the fields of a command and has no escape: keep it out of the texts.
  function field(text) { return String(text == null ? '' : text).replace(/@/g, '＠'); }

  function command(number, fields) {
    var text = fields.map(function (f) { return encodeURIComponent(f); }).join('@');
    window.location.href = 'app:' + number + '@' + text;
  }

  function humanSize(bytes) {
    bytes = Number(bytes) || 0;
    var units = ['B', 'KB', 'MB', 'GB'];
    var i = 0;
    while (bytes >= 1024 && i < units.length - 1) { bytes /= 1024; i++; }
    return (i === 0 ? String(bytes) : bytes.toFixed(bytes >= 100 ? 0 : 1)) + ' ' + units[i];
  }

  // Catalogue addresses are relative to the catalogue.
  function absoluteUrl(url) {
    var base = new URL(CATALOGUE, window.location.href);
    // A "@" in an address is sent encoded so that it cannot split the command's fields.
    return new URL(url, base).href.replace(/@/g, '%40');
  }

  function descriptorOf(row) {
    return [row.url, field(row.name), field(row.description), field(row.version),
            field(row.filetime)];
  }

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  }

  // ---- rows ------------------------------------------------------------------------------

  function addRow(entry) {
    var url = absoluteUrl(entry.url);
    if (state.rows[url]) return state.rows[url];
    var row = {
      url: url, name: entry.name || '', version: entry.version || '',
      description: entry.description || '', size: Number(entry.size) || 0,
      date: entry.date || '', filetime: entry.date || '',
      status: 'none', bytes: 0, total: Number(entry.size) || 0, rate: 0, reports: 0
    };
    state.rows[url] = row;
    state.order.push(url);
    return row;
  }

  function download(url) {
    var row = state.rows[url];
    if (!row || row.status === 'running' || row.status === 'starting') return;
    var before = row.status;
    var reports = row.reports;
    row.status = 'starting';
    render();
    command(1001, descriptorOf(row));
    // The program answers a download it cannot start with silence: offer the button again.
    setTimeout(function () {
      if (row.status === 'starting' && row.reports === reports) {
        row.status = before;
        render();
      }
    }, 15000);
  }

  function pause(url) {
    var row = state.rows[url];
    if (row && row.status === 'running') command(1003, [url]);
  }

  function percentOf(row) {
    return row.total > 0 ? Math.min(100, Math.floor(row.bytes * 100 / row.total)) : 0;
  }

  function flash(url) {
    if (state.rows[url] && state.rows[url].status === 'complete') command(1002, [url]);
  }

  // ---- buttons that keep their meaning under the pointer ---------------------------------
  // Within a second of a click a row's button does not turn into another; a download that
  // completes under the pointer shows its flash button inert until the pointer has left it.
  var HOLD_MS = 1000;
  var pointerRow = null;  // URL of the row whose button cell is under the pointer

  function buttonKind(row) {
    switch (row.status) {
      case 'complete': return 'flash';
      case 'failed': case 'unfinished': return 'resume';
      case 'running': return 'pause';
      case 'starting': return 'starting';
      default: return 'download';
    }
  }

  function isHeld(row, kind) {
    if (!row.liveKind || kind === row.liveKind || kind === 'starting') return false;
    if (Date.now() - (row.clickedAt || 0) < HOLD_MS) return true;
    return kind === 'flash' && pointerRow === row.url;
  }

  function clicked(row, action) {
    return function () {
      row.clickedAt = Date.now();
      row.liveKind = buttonKind(row);
      action(row.url);
    };
  }

  function trackPointer(event) {
    var cell = event && event.target && event.target.closest
        ? event.target.closest('.action') : null;
    var url = cell ? cell.parentNode.dataset.url : null;
    if (url === pointerRow) return;
    pointerRow = url;
    renderSoon();
  }

  function statusText(row) {
    switch (row.status) {
      case 'starting': return '正在连接……';
      case 'running':
        return percentOf(row) + '%  ' + humanSize(row.bytes) + ' / ' + humanSize(row.total) + '  ' +
               humanSize(row.rate) + '/s';
      case 'complete': return '下载完成';
      case 'failed': return '下载失败，可继续下载';
      case 'unfinished': return percentOf(row) + '%  已暂停，可继续下载';
      default: return '';
    }
  }

  function renderRow(row) {
    var line = el('div', 'row');
    line.dataset.url = row.url;
    var nameCell = el('div', 'cell info');
    nameCell.appendChild(el('div', 'name', row.name));
    nameCell.appendChild(el('div', 'desc', row.description));
    // The whole description on hover: the row shows only its first line.
    if (row.description) nameCell.appendChild(el('div', 'full', row.description));
    nameCell.title = row.name + '\n' + row.description;
    line.appendChild(nameCell);
    // Every cell that can be cut says its whole text under the pointer.
    [row.version, row.size ? humanSize(row.size) : '—', row.date].forEach(function (text) {
      var cell = el('span', 'cell', text);
      cell.title = text;
      line.appendChild(cell);
    });

    var status = el('div', 'status ' + row.status);
    if (row.status !== 'none') {
      var bar = el('div', 'bar');
      var fill = el('div', 'fill');
      var pct = row.status === 'complete' ? 100
              : row.total > 0 ? Math.min(100, row.bytes * 100 / row.total) : 0;
      fill.style.width = pct + '%';
      bar.appendChild(fill);
      status.appendChild(bar);
      var text = el('span', 'text', statusText(row));
      text.title = text.textContent;
      status.appendChild(text);
    }
    line.appendChild(status);

    var action = el('div', 'cell action');
    var kind = buttonKind(row);
    var button;
    switch (kind) {
      case 'flash':
        button = el('button', 'btn flash', '刷机');
        button.onclick = clicked(row, flash);
        break;
      case 'resume':
        button = el('button', 'btn resume', '继续下载');
        button.onclick = clicked(row, download);
        break;
      case 'pause':
        button = el('button', 'btn pause', '暂停');
        button.onclick = clicked(row, pause);
        break;
      case 'starting':
        button = el('button', 'btn', '下载中');
        button.disabled = true;
        break;
      default:
        button = el('button', 'btn download', '下载');
        button.onclick = clicked(row, download);
    }
    if (isHeld(row, kind)) {
      // Shown as it will be, but a late click meant for the old button does nothing.
      button.onclick = null;
      button.classList.add('held');
      button.setAttribute('aria-disabled', 'true');
      button.title = '移开鼠标后可用';
      var wait = HOLD_MS - (Date.now() - (row.clickedAt || 0));
      if (wait > 0) setTimeout(renderSoon, wait + 20);
    } else if (kind !== 'starting') {
      row.liveKind = kind;
    }
    action.appendChild(button);
    line.appendChild(action);
    return line;
  }

  function render() {
    var list = document.getElementById('rows');
    if (!list) return;
    var pages = Math.max(1, Math.ceil(state.order.length / ROWS_PER_PAGE));
    state.page = Math.min(state.page, pages - 1);
    list.textContent = '';
    if (state.error) {
      var box = el('div', 'message');
      box.appendChild(el('h2', null, '刷机包列表暂时无法读取'));
      box.appendChild(el('div', null, state.error));
      list.appendChild(box);
    }
    state.order.slice(state.page * ROWS_PER_PAGE, (state.page + 1) * ROWS_PER_PAGE)
      .forEach(function (url) { list.appendChild(renderRow(state.rows[url])); });
    var pager = document.getElementById('pager');
    pager.hidden = pages < 2;
    document.getElementById('page-no').textContent = (state.page + 1) + ' / ' + pages;
    document.getElementById('prev').disabled = state.page === 0;
    document.getElementById('next').disabled = state.page >= pages - 1;
  }

  // Redraws at most once per frame however many reports arrive.
  var pending = false;
  function renderSoon() {
    if (pending) return;
    pending = true;
    window.requestAnimationFrame(function () { pending = false; render(); });
  }

  // ---- the program's reports -------------------------------------------------------------

  function onReport(text) {
    state.reports.push(text);
    var f = String(text).split('@');
    if (f.length < 8) return;
    // Title and description are not escaped: take the fixed fields from both ends.
    var n = f.length;
    var report = {
      url: f[0], filetime: f[n - 1], rate: Number(f[n - 2]), total: Number(f[n - 3]),
      bytes: Number(f[n - 4]), title: f[1], version: f[n - 5],
      description: f.slice(2, n - 5).join('@')
    };
    var row = state.rows[report.url];
    if (!row) {
      // A download this catalogue no longer lists: still shown, so it can be resumed or flashed.
      row = addRow({ url: report.url, name: report.title, version: report.version,
                     description: report.description, date: report.filetime });
    }
    row.reports++;
    if (report.bytes === 1 && report.total === 1 && report.rate === 1) {
      row.status = 'complete';
      row.bytes = row.total;
    } else if (report.bytes === -1) {
      row.status = 'failed';
    } else if (report.bytes === -2) {
      row.status = 'unfinished';
      // The bytes kept and the whole length: the true share after a pause or a restart.
      row.bytes = Math.max(0, report.total);
      if (report.rate > 0) row.total = report.rate;
    } else {
      row.status = 'running';
      row.bytes = report.bytes;
      row.rate = report.rate;
      // The catalogue's size is the whole package; the response's length is only what is left.
      if (!row.size && report.total > 0) row.total = report.bytes + report.total;
    }
    renderSoon();
  }

  // ---- start -----------------------------------------------------------------------------

  function loadCatalogue(done) {
    fetch(CATALOGUE, { cache: 'no-store' })
      .then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.json();
      })
      .then(function (catalogue) { done(null, catalogue.packages || []); })
      .catch(function (e) { done(e); });
  }

  function startMainPage() {
    document.addEventListener('DOMContentLoaded', function () {
      document.getElementById('prev').onclick = function () { state.page--; render(); };
      document.getElementById('next').onclick = function () { state.page++; render(); };
      ['mousemove', 'mouseover', 'mousedown'].forEach(function (type) {
        document.addEventListener(type, trackPointer);
      });
      document.addEventListener('mouseleave', function () { trackPointer(null); });
      loadCatalogue(function (error, packages) {
        if (error) {
          state.error = '请检查网络后重新打开市场（' + error.message + '）';
          document.getElementById('summary').textContent = '';
        } else {
          // Reports that came first keep their rows; the catalogue's order goes first.
          var known = state.order;
          state.order = [];
          var before = state.rows;
          state.rows = {};
          packages.forEach(function (p) {
            var row = addRow(p);
            var seen = before[row.url];
            if (seen) {
              row.status = seen.status; row.bytes = seen.bytes; row.rate = seen.rate;
              row.reports = seen.reports;
              if (seen.status === 'unfinished' && seen.total > 0) row.total = seen.total;
            }
          });
          known.forEach(function (url) {
            if (!state.rows[url]) { state.rows[url] = before[url]; state.order.push(url); }
          });
          document.getElementById('summary').textContent = '共 ' + packages.length + ' 个刷机包';
        }
        state.ready = true;
        render();
      });
    });
  }

  return {
    state: state, onReport: onReport, command: command, download: download, flash: flash,
    pause: pause,
    startMainPage: startMainPage, loadCatalogue: loadCatalogue, humanSize: humanSize,
    absoluteUrl: absoluteUrl
  };
})();

// The program reports every download through this global function.
function downSoft(text) { KfMarket.onReport(text); }
