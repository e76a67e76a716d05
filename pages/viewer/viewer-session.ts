// Who this tab is to the presenter's LAN server: the access token from the
// invitation's fragment and a viewer id, both kept in the tab's session
// storage so a reload neither loses the invitation nor counts the viewer twice.

export const TOKEN_KEY = 'quillmark-lan-token';
export const VIEWER_KEY = 'quillmark-lan-viewer';

export interface ViewerSession { token: string; viewerId: string }

export function randomViewerId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * Reads the token (fragment first, then storage) and the viewer id, stores
 * both, and takes the token out of the address bar. A storage that throws (a
 * browser that refuses it) leaves the fragment as the token and a fresh id.
 */
export function openViewerSession(location: Pick<Location, 'hash' | 'pathname' | 'search'>, storage: () => Storage,
  replaceUrl: (url: string) => void): ViewerSession {
  const fragment = location.hash.startsWith('#') ? location.hash.slice(1) : location.hash;
  let session: ViewerSession;
  try {
    const store = storage();
    session = { token: fragment || store.getItem(TOKEN_KEY) || '', viewerId: store.getItem(VIEWER_KEY) || randomViewerId() };
    store.setItem(TOKEN_KEY, session.token);
    store.setItem(VIEWER_KEY, session.viewerId);
  } catch {
    session = { token: fragment, viewerId: randomViewerId() };
  }
  if (fragment) {
    try {
      replaceUrl(location.pathname + location.search);
    } catch {
      // The token stays visible; nothing else depends on it.
    }
  }
  return session;
}
