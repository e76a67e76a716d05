// The LAN viewer page; it talks to the LAN server over HTTP, not to the host channel.
document.documentElement.dataset.booted = 'true';
