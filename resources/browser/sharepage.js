// Corvane's page-sharing panel. Run in any page: the first run adds a small panel at the top of
// the page with ways to share the page's address, every later run shows or hides it. It loads
// nothing from anywhere; its links are handled by the browser (a "mailto" link becomes the
// browser's page mail, a "safari" link opens the page in the desktop's web browser).
(function () {
    var id = 'corvane-share-panel';
    var panel = document.getElementById(id);
    if (panel) {
        panel.style.display = panel.style.display === 'none' ? 'block' : 'none';
        return 'toggled';
    }
    var address = String(window.location.href);
    panel = document.createElement('div');
    panel.id = id;
    panel.setAttribute('role', 'dialog');
    panel.setAttribute('aria-label', 'Share this page');
    panel.style.cssText = 'position:fixed;top:0;left:0;right:0;z-index:2147483647;background:#f4f4f4;' +
        'border-bottom:1px solid #999;padding:8px;font:15px sans-serif;color:#000;text-align:left';
    var heading = document.createElement('div');
    heading.textContent = 'Share this page';
    heading.style.cssText = 'font-weight:bold;margin-bottom:6px';
    panel.appendChild(heading);
    function addLink(text, href) {
        var a = document.createElement('a');
        a.textContent = text;
        a.href = href;
        a.style.cssText = 'display:block;padding:6px 0;color:#0645ad';
        panel.appendChild(a);
        return a;
    }
    addLink('Mail a link to this page', 'mailto:?subject=' + encodeURIComponent(document.title));
    addLink('Open in your web browser', 'safari://' + address.replace(/^[a-zA-Z]+:\/\//, ''));
    var field = document.createElement('input');
    field.type = 'text';
    field.readOnly = true;
    field.value = address;
    field.setAttribute('aria-label', 'Address of this page');
    field.style.cssText = 'width:100%;box-sizing:border-box;margin:4px 0';
    panel.appendChild(field);
    var copy = document.createElement('button');
    copy.textContent = 'Copy address';
    copy.onclick = function () {
        field.select();
        try { document.execCommand('copy'); copy.textContent = 'Copied'; } catch (e) {}
    };
    panel.appendChild(copy);
    var close = document.createElement('button');
    close.textContent = 'Close';
    close.style.marginLeft = '8px';
    close.onclick = function () { panel.style.display = 'none'; };
    panel.appendChild(close);
    (document.body || document.documentElement).appendChild(panel);
    return 'opened';
})();
